"""Draws per second across interpreters: InterpreterPoolExecutor with one worker against two
(CPython 3.14 and later).

    python -m bench.interpreters_bench [--draws N] [--rounds R]

run from the repository root. Every task is a loop of N draws inside a worker interpreter,
so the pool's hand-over costs next to nothing per draw; one worker runs one task at a time,
two workers run two tasks at once, each interpreter under a GIL of its own. Both pools are
made and warmed up first (each worker imports the module), then timed in R rounds,
alternating. Printed: the median draws per second of each and their ratio, with the target
that two workers reach at least 1.8 x one. Only an idle machine with two cores or more can
show it: under other load every configuration measures anything from 0.7 to 1.1 x.
"""

import argparse
import os
import platform
import statistics
import sys
import time
from concurrent.futures import InterpreterPoolExecutor


def draw_loop(count):
    from pure_plinx import Plinx

    pull = Plinx().pull
    for destiny in range(count):
        pull(destiny)
    return count


def draws_per_second(pool, workers, draws):
    start = time.perf_counter()
    done = sum(pool.map(draw_loop, [draws] * workers))
    return done / (time.perf_counter() - start)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--draws", type=int, default=400_000, help="draws per task")
    parser.add_argument("--rounds", type=int, default=7, help="timed rounds (default 7)")
    arguments = parser.parse_args()
    print(f"Python {platform.python_version()}, {platform.machine()}, {os.cpu_count()} CPUs")
    rates = {1: [], 2: []}
    with InterpreterPoolExecutor(max_workers=1) as one, InterpreterPoolExecutor(2) as two:
        pools = {1: one, 2: two}
        for workers, pool in pools.items():
            draws_per_second(pool, workers, 1000)
        for _ in range(arguments.rounds):
            for workers, pool in pools.items():
                rates[workers].append(draws_per_second(pool, workers, arguments.draws))
    medians = {workers: statistics.median(found) for workers, found in rates.items()}
    for workers, rate in medians.items():
        print(f"{workers} worker{'s' if workers > 1 else ''}: {rate:,.0f} draws per second")
    ratio = medians[2] / medians[1]
    print(f"{'PASS' if ratio >= 1.8 else 'FAIL'}  2 workers >= 1.8 x 1 worker: {ratio:.2f} x")
    return 0


if __name__ == "__main__":
    sys.exit(main())
