"""Daemon threads drawing in a loop while the main thread ends, with output still buffered:

    python -m scenarios.daemon_draws_at_exit DESTINY

DESTINY is "slow", an object whose __index__ sleeps for a millisecond, so that the threads
give the interpreter's lock up inside a draw, or "7", a plain int, for a run whose random
source fails, where the threads give the lock up while the failures are reported. CPython
3.9 to 3.13 end such a thread when it wants the lock back while the interpreter finalizes,
by unwinding its stack from inside the draw. The process must end normally all the same.

The reports go to a sys.stderr that writes straight to descriptor 2. CPython's own holds a
lock across each write, with the interpreter's lock given up; a daemon thread ended there
leaves that lock held, and the interpreter, which wants it to flush at exit, then aborts
("could not acquire lock ... possibly due to daemon threads"), whatever the thread wrote.
"""

import os
import sys
import threading
import time

from pure_plinx import Plinx


class Slow:
    def __index__(self):
        time.sleep(0.001)
        return 7


class DescriptorStderr:
    """Writes to descriptor 2, giving the interpreter's lock up and holding no other."""

    def write(self, text):
        os.write(2, text.encode())
        return len(text)

    def flush(self):
        pass


def draw_for_ever(plinx, destiny):
    while True:
        try:
            plinx.pull(destiny)
        except BaseException:  # a failing source's PanicException too
            pass


def main(destiny_name):
    destiny = Slow() if destiny_name == "slow" else int(destiny_name)
    sys.stderr = DescriptorStderr()
    plinx = Plinx()
    for _ in range(4):
        threading.Thread(target=draw_for_ever, args=(plinx, destiny), daemon=True).start()
    time.sleep(0.02)
    print("main thread done", end="")  # flushed as the interpreter finalizes


if __name__ == "__main__":
    main(*sys.argv[1:])
