"""Counts the draws that a thread racing the /dev/urandom fallback spoils.

    python -m bench.fallback_race [--swapper python|c] [--hold NS] [--draws N] [--threads T]

run from the repository root. It runs itself again under the tests' seccomp wrapper, which
refuses getrandom (ENOSYS), so that draws read /dev/urandom through the fallback's
descriptor. T threads (4 by default) draw destiny 4290, N draws in all (2,000,000 by
default), while one more thread keeps putting /dev/zero and then a /dev/urandom of its own
on the number of the descriptor that the fallback reads (a new one each time the draws
notice and open /dev/urandom again): in Python with os.dup2, which needs the interpreter's
lock between calls, or in C (tests/helpers/descriptor_thief.c, preloaded), which does not
and leaves each file there for NS nanoseconds (0, the default: as short as it can). A draw that read
the zeros gives the number that an all-zero nonce gives; the report counts those, and the
draws that failed, per million.
"""

import argparse
import collections
import ctypes
import os
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

import plinx_model

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests"))
from helpers.build import build_helpers  # noqa: E402

DESTINY = 4290
SPOILED = plinx_model.draw(DESTINY, bytes(8))


def python_swapper(last_read, running):
    zero = os.open("/dev/zero", os.O_RDONLY)
    urandom = os.open("/dev/urandom", os.O_RDONLY)
    swaps = 0
    while running.is_set():
        fd = last_read.value
        os.dup2(zero, fd)
        os.dup2(urandom, fd)
        swaps += 1
    return swaps


def race(swapper, hold, draws, threads):
    from pure_plinx import Plinx

    plinx = Plinx()
    plinx.pull(1)
    thief = ctypes.CDLL(None)
    thief.plinx_swapper_stop.restype = ctypes.c_long
    counts = {"spoiled": 0, "failed": 0}
    lock = threading.Lock()

    def draw(n):
        spoiled = failed = 0
        for _ in range(n):
            try:
                spoiled += plinx.pull(DESTINY) == SPOILED
            except BaseException:
                failed += 1
        with lock:
            counts["spoiled"] += spoiled
            counts["failed"] += failed

    running = threading.Event()
    running.set()
    swaps = []
    # The thief notes the descriptor that each read uses, and the swappers take it from there.
    thief.plinx_follow_reads(1)
    plinx.pull(1)
    if swapper == "c":
        thief.plinx_swapper_start(ctypes.c_long(hold))
    else:
        last_read = ctypes.c_int.in_dll(thief, "plinx_last_read_fd")
        swapping = threading.Thread(target=lambda: swaps.append(python_swapper(last_read, running)))
        swapping.start()
    started = time.perf_counter()
    workers = [threading.Thread(target=draw, args=(draws // threads,)) for _ in range(threads)]
    for worker in workers:
        worker.start()
    for worker in workers:
        worker.join()
    elapsed = time.perf_counter() - started
    if swapper == "c":
        swaps.append(thief.plinx_swapper_stop())
    else:
        running.clear()
        swapping.join()
    thief.plinx_follow_reads(0)
    done = draws // threads * threads
    print(
        f"{done:,} draws in {elapsed:.1f} s, {swaps[0]:,} swaps ({swapper} swapper, hold {hold} ns)"
    )
    for name, count in counts.items():
        print(f"  {name}: {count} ({count / done * 1e6:.2f} per million)")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--swapper", choices=["python", "c"], default="python")
    parser.add_argument("--hold", type=int, default=0)
    parser.add_argument("--draws", type=int, default=2_000_000)
    parser.add_argument("--threads", type=int, default=4)
    parser.add_argument("--inside", action="store_true", help=argparse.SUPPRESS)
    arguments = parser.parse_args()
    if arguments.inside:
        race(arguments.swapper, arguments.hold, arguments.draws, arguments.threads)
        return 0
    with tempfile.TemporaryDirectory() as scratch:
        helpers = build_helpers(scratch)
        command = [
            str(helpers["deny_getrandom"]),
            "38",  # ENOSYS
            sys.executable,
            "-m",
            "bench.fallback_race",
            "--inside",
            *sys.argv[1:],
        ]
        env = {**os.environ, "PYTHONHASHSEED": "0", "LD_PRELOAD": str(helpers["descriptor_thief"])}
        ran = subprocess.run(command, cwd=ROOT, env=env, stderr=subprocess.PIPE, text=True)
    # Each failed draw reported itself on standard error: the messages, once each.
    failures = collections.Counter(
        line.partition(": ")[2].rpartition(": ")[2]
        for line in ran.stderr.splitlines()
        if line.startswith("pure_plinx: internal failure")
    )
    others = [
        line
        for line in ran.stderr.splitlines()
        if not line.startswith("pure_plinx: internal failure")
    ]
    for message, count in failures.items():
        print(f"  {count} x {message}")
    print("\n".join(others), file=sys.stderr)
    return ran.returncode


if __name__ == "__main__":
    sys.exit(main())
