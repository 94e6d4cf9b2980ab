"""The module in the interpreters of concurrent.interpreters (CPython 3.14 and later):

    python -m scenarios.interpreter_pool draws|panic|identities|cycles

draws: 200 draws by an InterpreterPoolExecutor of two workers.
panic: what a task of such a pool that draws raises, as the caller sees it (run it with
    the random source failing).
identities: the ids of the Plinx class and of the PanicException type a failing draw
    raises, in the main interpreter and in two others alive at the same time.
cycles: the C heap's growth over 200 cycles of an interpreter made, importing the module,
    drawing and closed, after 30 to warm up (run it with PYTHONMALLOC=malloc, so that the
    heap holds every object).
"""

import json
import sys
from concurrent import interpreters
from concurrent.futures import InterpreterPoolExecutor

from helpers.heap_probe import leftovers


def draw(destiny):
    from pure_plinx import Plinx

    return Plinx().pull(destiny)


def identities():
    """The ids of this interpreter's Plinx and PanicException (from a failing draw)."""
    from pure_plinx import Plinx

    try:
        Plinx().pull(1)
    except BaseException as error:
        return id(Plinx), id(type(error))
    raise AssertionError("the draw was meant to fail")


def draws():
    with InterpreterPoolExecutor(max_workers=2) as pool:
        return list(pool.map(draw, range(200)))


def panic():
    with InterpreterPoolExecutor(max_workers=2) as pool:
        try:
            pool.submit(draw, 1).result()
        except BaseException as error:
            return f"{type(error).__module__}.{type(error).__name__}: {error}"
    return None


def identities_of_three():
    first, second = interpreters.create(), interpreters.create()
    try:
        return [identities(), first.call(identities), second.call(identities)]
    finally:
        first.close()
        second.close()


def cycle():
    interpreter = interpreters.create()
    interpreter.exec("from pure_plinx import Plinx; Plinx().pull(1)")
    interpreter.close()


def cycles():
    heap_bytes, _ = leftovers(cycle, 200, warm_up=30)
    return {"growth": heap_bytes}


def main(mode):
    run = {"draws": draws, "panic": panic, "identities": identities_of_three, "cycles": cycles}[
        mode
    ]
    print(json.dumps(run()))


if __name__ == "__main__":
    main(*sys.argv[1:])
