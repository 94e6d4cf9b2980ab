"""Eight threads calling at once, each on an instance that all of them share and on one of
its own, with the calls a program makes and the mistakes it makes:

    python -m scenarios.threads_at_once ROUNDS [--fill-urandom NONCE]

Run with a fixed nonce, given to getrandom or, with --fill-urandom, written into a
/dev/urandom that is a regular file, or with a failing random source, so that every call
has one right outcome: a draw's repr(), or an exception's type and message. The main thread
first makes every call alone; then the eight threads make every call ROUNDS times each, all
at once. Prints the outcomes of the calls made alone and, for each thread, how many calls it
made and the first outcomes that differed from those (none, if all is well).
"""

import json
import sys
import threading

from destiny_objects import Index, IntWithOwnIndex, Yielding

from pure_plinx import Plinx

THREADS = 8

CALLS = {
    "shared.pull(4290)": lambda shared, own: shared.pull(4290),
    "own.pull(destiny=-7)": lambda shared, own: own.pull(destiny=-7),
    "shared.pull(Index(5))": lambda shared, own: shared.pull(Index(5)),
    "own.pull(True)": lambda shared, own: own.pull(True),
    "shared.pull(IntWithOwnIndex(3))": lambda shared, own: shared.pull(IntWithOwnIndex(3)),
    "own.pull(2**63 - 1)": lambda shared, own: own.pull(2**63 - 1),
    "shared.pull(-(2**63))": lambda shared, own: shared.pull(-(2**63)),
    # Gives other threads their turn while the shared instance is borrowed.
    "shared.pull(Yielding(9))": lambda shared, own: shared.pull(Yielding(9)),
    "own.pull()": lambda shared, own: own.pull(),
    "shared.pull(1, 2)": lambda shared, own: shared.pull(1, 2),
    "own.pull(seed=1)": lambda shared, own: own.pull(seed=1),
    "shared.pull(1, destiny=2)": lambda shared, own: shared.pull(1, destiny=2),
    "own.pull(1.5)": lambda shared, own: own.pull(1.5),
    "shared.pull(2**63)": lambda shared, own: shared.pull(2**63),
    "repr(shared)": lambda shared, own: repr(shared),
    "Plinx(1)": lambda shared, own: Plinx(1),
}


def outcome(call, shared, own):
    try:
        return repr(call(shared, own))
    except BaseException as error:
        kind = type(error)
        return f"{kind.__module__}.{kind.__qualname__}: {error}"


def main(rounds, *options):
    if options[:1] == ("--fill-urandom",):
        with open("/dev/urandom", "wb") as urandom:
            urandom.write(bytes.fromhex(options[1]))
    shared = Plinx()
    alone = {name: outcome(call, shared, Plinx()) for name, call in CALLS.items()}
    start = threading.Barrier(THREADS)
    seen = [None] * THREADS

    def work(slot):
        own = Plinx()
        made, differing = 0, []
        start.wait()
        for _ in range(int(rounds)):
            for name, call in CALLS.items():
                got = outcome(call, shared, own)
                made += 1
                if got != alone[name] and len(differing) < 5:
                    differing.append([name, got])
        seen[slot] = {"calls": made, "differing": differing}

    threads = [threading.Thread(target=work, args=(slot,)) for slot in range(THREADS)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    print(json.dumps({"alone": alone, "threads": seen}))


if __name__ == "__main__":
    main(*sys.argv[1:])
