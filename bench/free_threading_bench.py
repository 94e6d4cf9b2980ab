"""Draws on a free-threaded CPython: threads of one process drawing at once, and the cost of
one draw against the same CPython with its GIL.

    python -m bench.free_threading_bench [--gil PYTHON] [--draws N] [--rounds R]

run from the repository root with a free-threaded interpreter (3.13t, 3.14t) in which the
module is installed. Threads: each thread runs a loop of N draws on an instance of its own;
one thread against two at once, both started from a barrier, in R rounds, alternating; the
medians of draws per second and their ratio, with the target that two threads reach at least
1.8 x one. With --gil, the interpreter of the same version built with its GIL (and the module
installed there too): a single thread's draws per second in each, measured in turns in the
same rounds, and the free-threaded one's cost per draw as a ratio of the other's. Only an
idle machine with two cores or more can show the scaling.
"""

import argparse
import os
import platform
import statistics
import subprocess
import sys
import sysconfig
import threading
import time

ONE_THREAD = """
import sys, time
from pure_plinx import Plinx
pull, draws = Plinx().pull, int(sys.argv[1])
start = time.perf_counter()
for destiny in range(draws):
    pull(destiny)
print(draws / (time.perf_counter() - start))
"""


def draw_loop(draws, start):
    from pure_plinx import Plinx

    pull = Plinx().pull
    start.wait()
    for destiny in range(draws):
        pull(destiny)


def draws_per_second(threads, draws):
    start = threading.Barrier(threads + 1)
    workers = [threading.Thread(target=draw_loop, args=(draws, start)) for _ in range(threads)]
    for worker in workers:
        worker.start()
    start.wait()
    began = time.perf_counter()
    for worker in workers:
        worker.join()
    return threads * draws / (time.perf_counter() - began)


def single_thread_rate(python, draws):
    """Draws per second of one thread in a fresh `python`, the module imported first."""
    ran = subprocess.run(
        [python, "-c", ONE_THREAD, str(draws)], capture_output=True, text=True, check=True
    )
    return float(ran.stdout)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--gil", help="the same CPython built with its GIL")
    parser.add_argument("--draws", type=int, default=400_000, help="draws per thread")
    parser.add_argument("--rounds", type=int, default=7, help="timed rounds (default 7)")
    arguments = parser.parse_args()
    if not sysconfig.get_config_var("Py_GIL_DISABLED") or sys._is_gil_enabled():
        sys.exit("free_threading_bench: run it on a free-threaded CPython, with its GIL off")
    print(f"Python {platform.python_version()} free-threaded, {os.cpu_count()} CPUs")
    rates = {1: [], 2: []}
    costs = {"free-threaded": [], "with the GIL": []}
    draws_per_second(1, 1000)
    for _ in range(arguments.rounds):
        for threads in rates:
            rates[threads].append(draws_per_second(threads, arguments.draws))
        if arguments.gil:
            for name, python in (
                ("free-threaded", sys.executable),
                ("with the GIL", arguments.gil),
            ):
                costs[name].append(1e9 / single_thread_rate(python, arguments.draws))
    medians = {threads: statistics.median(found) for threads, found in rates.items()}
    for threads, rate in medians.items():
        print(f"{threads} thread{'s' if threads > 1 else ''}: {rate:,.0f} draws per second")
    ratio = medians[2] / medians[1]
    print(f"{'PASS' if ratio >= 1.8 else 'FAIL'}  2 threads >= 1.8 x 1 thread: {ratio:.2f} x")
    if arguments.gil:
        cost = {name: statistics.median(found) for name, found in costs.items()}
        for name, nanoseconds in cost.items():
            print(f"one draw {name}: {nanoseconds:,.0f} ns")
        print(f"free-threaded / with the GIL: {cost['free-threaded'] / cost['with the GIL']:.2f} x")
    return 0


if __name__ == "__main__":
    sys.exit(main())
