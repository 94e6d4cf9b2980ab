"""Daemon threads drawing in a loop while the main thread ends, with output still buffered:

    python -m scenarios.daemon_draws_at_exit DESTINY

DESTINY is "slow", an object whose __index__ sleeps for a millisecond, so that the threads
give the interpreter's lock up inside a draw, or "7", a plain int, for a run whose random
source fails, where the threads give the lock up while the failures are reported. CPython
3.9 to 3.13 end such a thread when it wants the lock back while the interpreter finalizes,
by unwinding its stack from inside the draw. The process must end normally all the same.
"""

import sys
import threading
import time

from pure_plinx import Plinx


class Slow:
    def __index__(self):
        time.sleep(0.001)
        return 7


def draw_for_ever(plinx, destiny):
    while True:
        try:
            plinx.pull(destiny)
        except BaseException:  # a failing source's PanicException too
            pass


def main(destiny_name):
    destiny = Slow() if destiny_name == "slow" else int(destiny_name)
    plinx = Plinx()
    for _ in range(4):
        threading.Thread(target=draw_for_ever, args=(plinx, destiny), daemon=True).start()
    time.sleep(0.02)
    print("main thread done", end="")  # flushed as the interpreter finalizes


if __name__ == "__main__":
    main(*sys.argv[1:])
