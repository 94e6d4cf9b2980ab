"""The module in every interpreter of a process: sub-interpreters of each kind the running
CPython offers (helpers.subinterpreters), and on 3.14 and later those of
concurrent.interpreters and InterpreterPoolExecutor."""

import errno
import json
import sys
import sysconfig

import pytest
from helpers import slots, subinterpreters
from helpers.fresh import fewest_distinct

import plinx_model

NONCE = "0123456789abcdef"
PULL_DOC = "`destiny` を元に 0.0〜1.0 の浮動小数値を 1 つ引く。"
PANIC = {
    "raised": "pyo3_runtime.PanicException",
    "bases": ["BaseException"],
    "args": ["Error: Input/output error"],
}


# Sub-interpreters of each kind the running CPython has, before the main interpreter imports
# the module and after (scenarios/interpreter_face.py).
INTERPRETERS = [*subinterpreters.KINDS, "main", *subinterpreters.KINDS]


@pytest.mark.parametrize(
    "source",
    [
        pytest.param({"nonce": NONCE}, id="works"),
        pytest.param({"deny_getrandom": errno.EIO}, id="fails", marks=pytest.mark.linux),
    ],
)
def test_every_interpreter_gets_the_same_module_of_its_own(run_scenario, source):
    result = run_scenario("interpreter_face", *INTERPRETERS, **source)
    seen = [json.loads(line) for line in result.stdout.splitlines()]
    assert [line["kind"] for line in seen] == INTERPRETERS
    faces = [line["face"] for line in seen]
    main = faces[INTERPRETERS.index("main")]
    # ctypes, which reaches the C functions, does not load in 3.12's isolated interpreters.
    without_ctypes = [kind for kind, face in zip(INTERPRETERS, faces) if not face["C functions"]]
    assert without_ctypes == (["isolated"] * 2 if sys.version_info[:2] == (3, 12) else [])
    for face in faces:
        face["C functions"] = face["C functions"] or main["C functions"]
    # Names, docs, layout, method flags, messages, the draw under a fixed nonce, the panic:
    # all alike.
    assert all(face == main for face in faces)
    assert main["bound pull"] == [True, PULL_DOC, "($self, destiny)"]
    assert main["C functions"] == [
        slots.METH_FASTCALL | slots.METH_KEYWORDS,
        *["'object' object cannot be converted to 'Plinx'"] * 2,
        "Plinx.pull() missing 1 required positional argument: 'destiny'",
    ]
    assert main["imported again"] == [True, True, ["Plinx", "__version__", "marker"]]
    assert main["reloaded"] == [True, ["Plinx", "__version__", "marker"]]
    if "nonce" in source:
        assert main["draw"] == plinx_model.draw(4290, bytes.fromhex(NONCE))
        assert result.stderr == ""
    else:
        assert main["draw"] == PANIC
        assert result.stderr.count("Error: Input/output error\n") == len(INTERPRETERS)


def test_import_whose_body_fails_leaves_nothing_for_the_next_one(run_scenario):
    # A body that fails (here on an __all__ that is no list) must not leave its half-made
    # module to be handed out again: the next import starts over (scenarios/failed_import.py).
    kinds = ["main", *subinterpreters.KINDS]
    result = run_scenario("failed_import", *kinds)
    expected = {
        "failure": "TypeError: 'tuple' object cannot be converted to 'PyList'",
        "new module": True,
        "all": ["Plinx", "__version__"],
        "draws": True,
    }
    assert [json.loads(line) for line in result.stdout.splitlines()] == [
        {"kind": kind, "seen": expected} for kind in kinds
    ]


if sys.version_info >= (3, 14):

    def test_interpreter_pool_draws_and_wraps_a_panic(run_scenario):
        drawn = json.loads(run_scenario("interpreter_pool", "draws").stdout)
        assert all(type(number) is float and 0.0 <= number <= 1.0 for number in drawn)
        assert len(set(drawn)) >= fewest_distinct(200)
        # Without a source, the worker panics; CPython hands the caller its own wrapper.
        panic = run_scenario("interpreter_pool", "panic", deny_getrandom=errno.EIO)
        assert json.loads(panic.stdout).splitlines()[0] == (
            "concurrent.interpreters.ExecutionFailed: "
            "pyo3_runtime.PanicException: Error: Input/output error"
        )

    def test_interpreters_alive_together_have_types_of_their_own(run_scenario):
        result = run_scenario("interpreter_pool", "identities", deny_getrandom=errno.EIO)
        plinx_ids, panic_ids = zip(*json.loads(result.stdout))
        assert len(set(plinx_ids)) == len(set(panic_ids)) == 3

    def test_hundreds_of_interpreters_leave_memory_flat(run_scenario):
        # With the system's allocator the C heap holds every object; a free-threaded
        # interpreter has only mimalloc, and there the heap holds what the module keeps in
        # C++ (each interpreter's state).
        malloc = {} if sysconfig.get_config_var("Py_GIL_DISABLED") else {"PYTHONMALLOC": "malloc"}
        result = run_scenario("interpreter_pool", "cycles", extra_env=malloc)
        # An interpreter's module, classes and names take kilobytes: kept past its end, 200
        # of them would add far more than this.
        assert json.loads(result.stdout)["growth"] < 200 * 256
