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
