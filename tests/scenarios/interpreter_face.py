"""The module as each interpreter of one process sees it:

    python -m scenarios.interpreter_face KIND...

KIND is main, legacy or isolated (helpers.subinterpreters); each runs report() in an
interpreter of that kind, in the order given, the main interpreter importing the module when
its turn comes. Each prints one JSON line: the kind and what face() saw there.
"""

import importlib
import json
import sys

from helpers import subinterpreters


def messages(Plinx):
    """The message of each failing call that the module words, or passes through."""
    calls = [
        lambda: Plinx(1),
        lambda: Plinx(x=1),
        lambda: Plinx().pull(),
        lambda: Plinx().pull(1, 2),
        lambda: Plinx().pull(1, destiny=2),
        lambda: Plinx().pull(seed=2, destiny=3),
        lambda: Plinx().pull(1.5),
        lambda: Plinx().pull(2**63),
    ]
    seen = []
    for call in calls:
        try:
            call()
        except TypeError as error:
            seen.append(f"TypeError: {error}")
        except OverflowError as error:
            seen.append(f"OverflowError: {error}")
    return seen


def draw(Plinx):
    """The draw for 4290, or what it raised."""
    try:
        return Plinx().pull(4290)
    except BaseException as error:
        kind = type(error)
        return {
            "raised": f"{kind.__module__}.{kind.__name__}",
            "bases": [base.__name__ for base in kind.__bases__],
            "args": list(error.args),
        }


def c_functions(Plinx):
    """The flags of pull's method table entry, and what direct calls of the C functions with a
    foreign receiver, or with a Plinx and bad arguments, raise; None where ctypes does not
    load (3.12's isolated interpreters)."""
    try:
        from helpers import slots
    except ImportError:
        return None
    seen = [slots.method_def(Plinx, "pull").flags]
    for call in (
        lambda: slots.repr_slot(Plinx)(object()),
        lambda: slots.call_pull(Plinx, object(), 5),
        lambda: slots.call_pull(Plinx, Plinx()),
    ):
        try:
            call()
        except TypeError as error:
            seen.append(str(error))
    return seen


def face():
    import pure_plinx
    from pure_plinx import Plinx

    seen = {
        "module": [pure_plinx.__all__, pure_plinx.__doc__, pure_plinx.__version__],
        "class": [
            Plinx.__name__,
            Plinx.__qualname__,
            Plinx.__module__,
            Plinx.__doc__,
            Plinx.__text_signature__,
            Plinx.__basicsize__,
            Plinx.pull.__doc__,
            Plinx.pull.__text_signature__,
        ],
        "bound pull": [
            type(Plinx().pull) is type([].append),
            Plinx().pull.__doc__,
            Plinx().pull.__text_signature__,
        ],
        "C functions": c_functions(Plinx),
        "repr": repr(Plinx()),
        "messages": messages(Plinx),
        "draw": draw(Plinx),
    }
    # Imported again after leaving sys.modules, and reloaded: the same module, whose body
    # does not run again (the marker stays in __all__).
    pure_plinx.__all__.append("marker")
    del sys.modules["pure_plinx"]
    again = importlib.import_module("pure_plinx")
    seen["imported again"] = [again is pure_plinx, again.Plinx is Plinx, list(again.__all__)]
    seen["reloaded"] = [importlib.reload(pure_plinx) is pure_plinx, list(pure_plinx.__all__)]
    pure_plinx.__all__.remove("marker")
    return seen


def report(kind):
    print(json.dumps({"kind": kind, "face": face()}), flush=True)


def main(*kinds):
    subinterpreters.report_in_each(kinds, "scenarios.interpreter_face")


if __name__ == "__main__":
    main(*sys.argv[1:])
