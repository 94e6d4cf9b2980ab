"""Draws under pressure from the process around them: many threads on the /dev fallback,
signals arriving all the time, and fork. Each runs in an interpreter of its own."""

import errno
import json
import sys
import sysconfig

import pytest
from helpers import subinterpreters
from helpers.fresh import fewest_distinct
from interpreter_texts import index_error, overflow_error

import plinx_model

# The random source in use: the getrandom system call, or the /dev fallback that a refused
# getrandom (ENOSYS) switches to.
SOURCES = [
    pytest.param(None, id="getrandom"),
    pytest.param(errno.ENOSYS, id="dev fallback"),
]


def fifo_random_dev(private_dev, urandom="char:1:9"):
    """The wrapper that runs a scenario in a private /dev whose /dev/random is a named pipe,
    and /dev/urandom the device or, given "file", an empty regular file."""
    return [private_dev, "null=char:1:3", "random=fifo", f"urandom={urandom}", "--"]


def one_urandom_descriptor(held):
    assert list(held) == ["/dev/urandom"], held
    assert len(held["/dev/urandom"]) == 1, held
    return held["/dev/urandom"][0]


@pytest.mark.linux
def test_threads_on_the_fallback_share_one_close_on_exec_descriptor(run_scenario):
    result = run_scenario("threads_on_fallback", deny_getrandom=errno.ENOSYS)
    seen = json.loads(result.stdout)
    assert seen["errors"] == []
    one_urandom_descriptor(seen["held"])
    assert seen["cloexec"] == [True]
    assert seen["held by child"] == {}
    drawn = [value for per_thread in seen["draws"] for value in per_thread]
    assert len(drawn) == 16 * 500
    assert all(0.0 <= value <= 1.0 for value in drawn)
    assert len(set(drawn)) > len(drawn) * 0.99
    assert result.stderr == ""


@pytest.mark.linux
@pytest.mark.parametrize("deny", SOURCES)
def test_draws_carry_on_while_a_handler_fires_thousands_of_times_a_second(
    run_scenario, helper_binaries, deny
):
    # With a seeded pool, neither getrandom nor a read of /dev/urandom blocks for 8 bytes, and
    # the kernel does not interrupt either for a signal: what this shows is that handlers
    # running between draws, and in the middle of one (inside the destiny's __index__), leave
    # every draw whole. The FIFO test below is the one that forces EINTR into the engine.
    result = run_scenario(
        "draws_under_signals",
        deny_getrandom=deny,
        extra_env={"PLINX_SIGNAL_PROBE": str(helper_binaries["signal_probe"])},
    )
    seen = json.loads(result.stdout)
    # Python installs its handlers without SA_RESTART: a blocked call would see EINTR.
    assert seen["restarting"] is False
    assert seen["handled"] >= 500
    assert seen["delivered"] >= seen["handled"]
    assert seen["in range"]
    assert seen["distinct"] > seen["draws"] * 0.99
    assert result.stderr == ""


# /dev/random is a named pipe that a forked child opens and writes to, slowly: the first draw
# blocks in open, then in poll, while SIGALRM arrives every millisecond, so those calls do
# fail with EINTR and must be repeated. /dev/urandom is a regular file holding a fixed nonce,
# so each draw must equal the one a fixed getrandom gives for that nonce
# (scenarios/fifo_fed.py).
NONCE = "0123456789abcdef"
DESTINIES = list(range(-3, 5))


@pytest.mark.linux
def test_fallback_repeats_open_and_poll_cut_short_by_signals(
    run_scenario, private_dev, helper_binaries
):
    expected = json.loads(run_scenario("fixed_nonce_draws", *DESTINIES, nonce=NONCE).stdout)
    result = run_scenario(
        "fifo_fed",
        NONCE,
        *DESTINIES,
        wrapper=fifo_random_dev(private_dev, urandom="file"),
        deny_getrandom=errno.ENOSYS,
        extra_env={"PLINX_SIGNAL_PROBE": str(helper_binaries["signal_probe"])},
        timeout=120,
    )
    seen = json.loads(result.stdout)
    assert seen["restarting"] is False
    assert seen["feeder status"] == 0
    # System calls of the draws came back with EINTR, and the draws went on regardless.
    assert seen["interrupted"] > 0
    assert seen["delivered"] >= seen["interrupted"]
    assert seen["draws"] == expected
    assert len(set(expected)) == len(DESTINIES)
    assert result.stderr == ""


@pytest.mark.linux
@pytest.mark.parametrize("pulled_before_fork", [True, False], ids=["drawn before", "fresh"])
@pytest.mark.parametrize("deny", SOURCES)
def test_child_after_fork_draws_its_own_numbers(run_scenario, deny, pulled_before_fork):
    options = ["--pull-before-fork"] if pulled_before_fork else []
    result = run_scenario("fork", *options, deny_getrandom=deny)
    seen = json.loads(result.stdout)
    assert seen["status"] == 0
    parent, child = seen["parent"]["draws"], seen["child"]["draws"]
    assert all(0.0 <= drawn <= 1.0 for drawn in parent + child)
    # Nothing of the randomness is buffered in the process, where fork would copy it: the
    # same destiny gives the two processes unrelated numbers.
    assert len(parent) == len(child) == 20
    assert len(set(parent + child)) >= fewest_distinct(40)
    if deny is None:
        assert seen["held before fork"] == seen["parent"]["held"] == seen["child"]["held"] == {}
    elif pulled_before_fork:
        # The child reads the descriptor it inherited instead of opening one of its own.
        fd = one_urandom_descriptor(seen["held before fork"])
        assert one_urandom_descriptor(seen["parent"]["held"]) == fd
        assert one_urandom_descriptor(seen["child"]["held"]) == fd
    else:
        assert seen["held before fork"] == {}
        one_urandom_descriptor(seen["parent"]["held"])
        one_urandom_descriptor(seen["child"]["held"])
    assert result.stderr == ""


# Waits for randomness that only a signal can end (scenarios/interrupted_wait.py): getrandom
# answering EINTR for ever, and the fallback opening a /dev/random that is a named pipe
# nobody writes to. The handler lets the wait go on once, then raises.
@pytest.mark.linux
@pytest.mark.parametrize("fallback", [False, True], ids=["getrandom", "dev fallback"])
def test_signal_handler_that_raises_ends_a_wait_for_randomness(run_scenario, request, fallback):
    if fallback:
        private_dev = request.getfixturevalue("private_dev")
        options = dict(wrapper=fifo_random_dev(private_dev), deny_getrandom=errno.ENOSYS)
    else:
        options = dict(deny_getrandom=errno.EINTR)
    arguments = ["--repair-random"] if fallback else []
    result = run_scenario("interrupted_wait", *arguments, timeout=60, **options)
    seen = json.loads(result.stdout)
    assert seen["handled"] == 2
    assert seen["raised the handler's exception"]
    if fallback:
        # The abandoned wait left no lock taken and no descriptor open.
        assert len(set(seen["draws"])) >= fewest_distinct(20)
        one_urandom_descriptor(seen["held"])
    assert result.stderr == ""


# The first draw's wait for /dev/random in a thread other than the main one: the main thread
# goes on meanwhile, and SIGINT reaches it (scenarios/worker_waits.py).
@pytest.mark.linux
def test_main_thread_runs_while_another_waits_for_randomness(run_scenario, private_dev):
    result = run_scenario(
        "worker_waits",
        wrapper=fifo_random_dev(private_dev),
        deny_getrandom=errno.ENOSYS,
        timeout=60,
    )
    assert json.loads(result.stdout) == {"watcher": 0, "interrupted": True}
    assert result.stderr == ""


# While another thread, of this interpreter or of one with a GIL of its own, waits for
# /dev/random, a fork and a draw of the main thread neither wait for it nor for a lock it
# holds: the draw waits for /dev/random itself, where a signal handler can end it
# (scenarios/wait_elsewhere.py).
@pytest.mark.linux
@pytest.mark.parametrize(
    "kind", ["thread", *(["isolated"] if "isolated" in subinterpreters.KINDS else [])]
)
def test_fork_and_draw_go_on_while_another_thread_waits_for_randomness(
    run_scenario, private_dev, kind
):
    result = run_scenario(
        "wait_elsewhere",
        kind,
        wrapper=fifo_random_dev(private_dev),
        deny_getrandom=errno.ENOSYS,
        timeout=60,
    )
    assert json.loads(result.stdout) == {
        "waiting seen": True,
        "child": 0,
        "main draw raised": "the handler's exception",
        "other thread drew": True,
    }
    assert result.stderr == ""


# Daemon threads inside draws when the program ends (scenarios/daemon_draws_at_exit.py):
# CPython 3.9 to 3.13 end each such thread by unwinding its stack through the draw, which
# must let that pass rather than abort the process. It happens in most runs, not all. From
# 3.14 on, and in the free-threaded 3.13.15, CPython parks such threads for good instead:
# no unwinding reaches the module, and a free-threaded interpreter can then hang at exit on
# its own, a parked thread holding sys.stderr's lock as it writes to it.
if sys.version_info < (3, 14) and not sysconfig.get_config_var("Py_GIL_DISABLED"):

    @pytest.mark.parametrize(
        "destiny, source",
        [
            pytest.param("slow", {}, id="slow __index__"),
            pytest.param(
                "7", {"deny_getrandom": errno.EIO}, id="failing source", marks=pytest.mark.linux
            ),
        ],
    )
    def test_daemon_threads_inside_draws_let_the_interpreter_end_them(
        run_scenario, destiny, source
    ):
        for _ in range(20):
            result = run_scenario("daemon_draws_at_exit", destiny, check=False, **source)
            assert (result.returncode, result.stdout) == (0, "main thread done"), result.stderr


# Eight threads at once, on a shared instance and on their own, drawing and failing in every
# way a call can (scenarios/threads_at_once.py). Under a fixed nonce, or a source that fails,
# every call has one right outcome, which each thread must meet every time. Free-threaded
# interpreters run these calls truly at once.
AT_ONCE_ROUNDS = 200
PANIC = "pyo3_runtime.PanicException: Error: Input/output error"
AT_ONCE_SOURCES = {
    "getrandom": {"nonce": NONCE},
    "dev fallback": {"deny_getrandom": errno.ENOSYS},
    "failing": {"deny_getrandom": errno.EIO},
}


def expected_outcomes(source):
    """What each call of scenarios/threads_at_once.py must give with `source`."""

    def drawn(destiny):
        if source == "failing":
            return PANIC
        return repr(plinx_model.draw(destiny, bytes.fromhex(NONCE)))

    return {
        "shared.pull(4290)": drawn(4290),
        "own.pull(destiny=-7)": drawn(-7),
        "shared.pull(Index(5))": drawn(5),
        "own.pull(True)": drawn(1),
        "shared.pull(IntWithOwnIndex(3))": drawn(3),
        "own.pull(2**63 - 1)": drawn(2**63 - 1),
        "shared.pull(-(2**63))": drawn(-(2**63)),
        "shared.pull(Yielding(9))": drawn(9),
        "own.pull()": "builtins.TypeError: Plinx.pull() missing 1 required positional argument:"
        " 'destiny'",
        "shared.pull(1, 2)": "builtins.TypeError: Plinx.pull() takes 1 positional arguments but"
        " 2 were given",
        "own.pull(seed=1)": "builtins.TypeError: Plinx.pull() got an unexpected keyword argument"
        " 'seed'",
        "shared.pull(1, destiny=2)": "builtins.TypeError: Plinx.pull() got multiple values for"
        " argument 'destiny'",
        "own.pull(1.5)": f"builtins.TypeError: argument 'destiny': {index_error(1.5)}",
        "shared.pull(2**63)": f"builtins.OverflowError: {overflow_error(2**63)}",
        "repr(shared)": "'Plinx()'",
        "Plinx(1)": "builtins.TypeError: Plinx.__new__() takes 0 positional arguments but 1 was"
        " given",
    }


@pytest.mark.parametrize(
    "source",
    [
        pytest.param(source, marks=[] if source == "getrandom" else pytest.mark.linux)
        for source in AT_ONCE_SOURCES
    ],
)
def test_threads_at_once_get_exact_outcomes_every_time(run_scenario, request, source):
    options, arguments = dict(AT_ONCE_SOURCES[source]), []
    if source == "dev fallback":
        private_dev = request.getfixturevalue("private_dev")
        urandom_file = [private_dev, "null=char:1:3", "random=char:1:8", "urandom=file", "--"]
        options["wrapper"] = urandom_file
        arguments = ["--fill-urandom", NONCE]
    result = run_scenario("threads_at_once", AT_ONCE_ROUNDS, *arguments, **options)
    seen = json.loads(result.stdout)
    assert seen["alone"] == expected_outcomes(source)
    calls = AT_ONCE_ROUNDS * len(seen["alone"])
    assert seen["threads"] == [{"calls": calls, "differing": []}] * 8
    # Every failed draw, and only those, reported itself on standard error.
    failed = sum(outcome == PANIC for outcome in seen["alone"].values()) * (1 + 8 * AT_ONCE_ROUNDS)
    assert result.stderr.count("Error: Input/output error\n") == failed
