"""Memory, references and threads: what many calls must leave unchanged."""

import errno
import gc
import json
import os
import sys
import sysconfig

import pytest
from destiny_objects import Index, Raising
from helpers.heap_probe import leftovers, references, unchanged

from pure_plinx import Plinx

# The C heap is read through glibc, allocations are counted by a preloaded library.
pytestmark = pytest.mark.linux

FREE_THREADED = bool(sysconfig.get_config_var("Py_GIL_DISABLED"))


# Less than one byte and a hundredth of a block per call: any per-call leak is far above.
def assert_flat(growth, repeat):
    heap_bytes, python_blocks = growth
    assert heap_bytes < max(repeat, 65536), f"C heap grew by {heap_bytes} bytes"
    assert python_blocks < repeat // 100, f"{python_blocks} Python blocks left behind"


def attempt(call):
    def action():
        try:
            call()
        except BaseException:
            pass

    return action


def caused_type_error():
    error = TypeError("from __index__")
    error.__cause__ = KeyError("cause")
    return error


PLINX = Plinx()

ERROR_PATHS = {
    "constructor positional": lambda: Plinx(1),
    "constructor keyword": lambda: Plinx(x=1),
    "missing destiny": lambda: PLINX.pull(),
    "too many": lambda: PLINX.pull(1, 2),
    "multiple values": lambda: PLINX.pull(1, destiny=2),
    "unexpected keyword": lambda: PLINX.pull(seed=2),
    "float": lambda: PLINX.pull(1.5),
    "str": lambda: PLINX.pull("4290"),
    "index non-int": lambda: PLINX.pull(Raising(TypeError("plain"))),
    "index type error with cause": lambda: PLINX.pull(Raising(caused_type_error())),
    "index value error": lambda: PLINX.pull(Raising(ValueError("plain"))),
    "overflow": lambda: PLINX.pull(2**63),
    "overflow via index": lambda: PLINX.pull(Raising(OverflowError("big"))),
}


def shared_references():
    """References to the type and to the instance the calls share."""
    return references(Plinx, PLINX)


@pytest.mark.parametrize("path", ERROR_PATHS, ids=str)
def test_error_paths_leak_nothing(path):
    before = shared_references()
    repeat = 20000
    assert_flat(leftovers(attempt(ERROR_PATHS[path]), repeat), repeat)
    assert unchanged(before, shared_references(), types=1)


# Only a debug interpreter keeps a total of its references; on any other there is nothing to
# compare, and test_module checks that the build matches the interpreter.
if hasattr(sys, "gettotalrefcount"):

    def test_draws_and_errors_leave_the_debug_interpreters_reference_total_alone():
        def session():
            for destiny in range(10_000):
                PLINX.pull(destiny)
            for call in list(ERROR_PATHS.values()) * 100:
                attempt(call)()

        session()  # caches, free lists and interned texts settle first
        gc.collect()
        before = sys.gettotalrefcount()
        session()
        gc.collect()
        assert abs(sys.gettotalrefcount() - before) < 100


def test_a_million_pulls_leak_nothing():
    before = shared_references()
    repeat = 1_000_000
    assert_flat(leftovers(lambda: PLINX.pull(4290), repeat), repeat)
    assert unchanged(before, shared_references(), types=1)


def test_instances_and_their_type_references_are_released():
    before = references(Plinx)
    repeat = 100_000
    assert_flat(leftovers(lambda: Plinx().pull(Index(11)) + len(repr(Plinx())), repeat), repeat)
    assert unchanged(before, references(Plinx), types=1)


def test_held_instances_hold_one_type_reference_each():
    [before] = references(Plinx)
    held = [Plinx() for _ in range(1000)]
    assert unchanged([before + 1000], references(Plinx), types=1)
    del held
    assert unchanged([before], references(Plinx), types=1)


def test_panics_and_resumed_panics_leak_nothing(run_scenario):
    result = run_scenario("panic_leaks", deny_getrandom=errno.EIO)
    seen = json.loads(result.stdout)
    assert_flat(seen["panics"], 20000)
    assert_flat(seen["resumed"], 5000)
    before, after = seen["references"]
    assert unchanged(before, after, types=2)
    assert result.stderr.count("Error: Input/output error") == 1 + 1000 + 20000


def test_successful_pull_allocates_only_its_float(run_scenario, helper_binaries):
    preload = os.environ.get("LD_PRELOAD", "")
    if "asan" in preload:
        pytest.skip("a sanitizer's allocator leaves no allocation to count")
    counter = {
        "LD_PRELOAD": " ".join(filter(None, [preload, str(helper_binaries["count_allocations"])]))
    }
    if not FREE_THREADED:
        # Every Python object through malloc, where the preloaded counter sees it.
        counter["PYTHONMALLOC"] = "malloc"
    counts = json.loads(run_scenario("allocations_per_loop", extra_env=counter).stdout)
    floats = counts.pop("negations")
    if FREE_THREADED:
        # Objects come from mimalloc, which no PYTHONMALLOC sends to malloc: the counter sees
        # only what is taken from the C heap directly, which for a float or a draw is nothing.
        assert floats < 100
    else:
        # Nearly one allocation per float: only the float free list's few saved ones are reused.
        assert 9800 <= floats <= 10000
    # Free lists may differ by a few between loops; one allocation more per draw is 10000.
    assert {call: abs(count - floats) < 100 for call, count in counts.items()} == {
        "positional": True,
        "keyword": True,
        "by_index": True,
    }, counts
