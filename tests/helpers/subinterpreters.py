"""Sub-interpreters as each CPython version makes them, for the scenarios that run code in
them. Each interpreter is destroyed once its code has run; what the code prints goes to the
process's standard output.

    legacy    the settings every version has: the main interpreter's GIL, shared
    isolated  a GIL of its own and the strict isolation rules (3.12 and later)
"""

import importlib
import importlib.util
import sys


def _has_module(name):
    return importlib.util.find_spec(name) is not None


# Before 3.13 a legacy sub-interpreter comes from _testcapi, a test module that embeddable
# distributions leave out (python.org's for Windows).
_LEGACY = sys.version_info >= (3, 13) or _has_module("_testcapi")
KINDS = (("legacy",) if _LEGACY else ()) + (("isolated",) if sys.version_info >= (3, 12) else ())


def run_legacy(code):
    if sys.version_info >= (3, 13):
        _run_interpreters("legacy", code)
        return
    import _testcapi

    if _testcapi.run_in_subinterp(code) != 0:
        raise RuntimeError("the code failed in a legacy sub-interpreter (traceback above)")


def _run_interpreters(config, code):
    import _interpreters

    interpreter = _interpreters.create(config)
    try:
        failure = _interpreters.exec(interpreter, code)
    finally:
        _interpreters.destroy(interpreter)
    if failure is not None:
        raise RuntimeError(f"the code failed in a {config} sub-interpreter: {failure}")


def run_isolated(code):
    if sys.version_info >= (3, 14):
        from concurrent import interpreters

        interpreter = interpreters.create()
        try:
            interpreter.exec(code)
        finally:
            interpreter.close()
    elif sys.version_info >= (3, 13):
        _run_interpreters("isolated", code)
    else:
        import _xxsubinterpreters

        interpreter = _xxsubinterpreters.create(isolated=True)
        try:
            _xxsubinterpreters.run_string(interpreter, code)
        finally:
            _xxsubinterpreters.destroy(interpreter)


def run(kind, code):
    {"legacy": run_legacy, "isolated": run_isolated}[kind](code)


def report_in_each(kinds, module):
    """Calls report(kind) of the scenario `module` (a dotted name) in an interpreter of each
    kind, in the order given; "main" is the interpreter running this."""
    for kind in kinds:
        if kind == "main":
            importlib.import_module(module).report(kind)
        else:
            run(kind, f"import {module} as scenario; scenario.report({kind!r})")
