"""An import whose module body fails, then an ordinary import, in each interpreter named:

    python -m scenarios.failed_import KIND...

KIND is main, legacy or isolated (helpers.subinterpreters). The first import is made by hand
with a tuple for __all__ in place before the body runs, which the body refuses. Prints one
JSON line per interpreter: the failure, and what the ordinary import gave.
"""

import importlib.util
import json
import sys

from helpers import subinterpreters


def report(kind):
    spec = importlib.util.find_spec("pure_plinx")
    failed = importlib.util.module_from_spec(spec)
    failed.__all__ = ("Plinx",)
    try:
        spec.loader.exec_module(failed)
    except BaseException as error:
        failure = f"{type(error).__name__}: {error}"
    else:
        failure = None
    import pure_plinx

    seen = {
        "failure": failure,
        "new module": pure_plinx is not failed,
        "all": pure_plinx.__all__,
        "draws": 0.0 <= pure_plinx.Plinx().pull(4290) <= 1.0,
    }
    print(json.dumps({"kind": kind, "seen": seen}), flush=True)


def main(*kinds):
    subinterpreters.report_in_each(kinds, "scenarios.failed_import")


if __name__ == "__main__":
    main(*sys.argv[1:])
