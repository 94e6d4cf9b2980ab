"""A fork in the main interpreter while a thread of an isolated sub-interpreter, with a GIL of
its own, holds the /dev fallback's lock, then a draw in the child.

The fork is the C library's, called through ctypes: os.fork() would also run CPython's own
clean-up of the other interpreter in the child, which crashes on its own today whenever a
sub-interpreter is alive at the fork (CPython issue 139759), before the child could draw.

Run in a private /dev whose /dev/random is a named pipe (helpers/private_dev.c), with
getrandom refused: the other thread's first draw waits in open("/dev/random"), holding the
lock, until a feeder process opens the pipe for writing a second later. Prints whether that
wait was seen before the fork, and the child's exit status (0: it drew), or "hung" when the
child was still waiting after 20 seconds.
"""

import ctypes
import json
import os
import threading
import time

from helpers import subinterpreters

from pure_plinx import Plinx


def start_feeder():
    """A process that opens /dev/random for writing after a second, and writes to it."""
    pid = os.fork()
    if pid == 0:
        time.sleep(1.0)
        pool = os.open("/dev/random", os.O_WRONLY)
        os.write(pool, b"ready")
        time.sleep(2.0)
        os._exit(0)
    return pid


def waiting_in_fifo_open():
    """Whether a thread of this process waits in the kernel for a named pipe's writer."""
    for task in os.listdir("/proc/self/task"):
        with open(f"/proc/self/task/{task}/wchan") as wchan:
            if wchan.read() == "wait_for_partner":
                return True
    return False


def wait_for(pid, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        done, status = os.waitpid(pid, os.WNOHANG)
        if done:
            return os.waitstatus_to_exitcode(status)
        time.sleep(0.01)
    os.kill(pid, 9)
    os.waitpid(pid, 0)
    return "hung"


def main():
    feeder = start_feeder()
    # After its draw the thread stays in its own interpreter for a while: back in the main
    # one, it could hold the main interpreter's lock at the fork, which the child would then
    # wait for in vain, through no fault of the module's.
    holder = threading.Thread(
        target=subinterpreters.run,
        args=(
            "isolated",
            "from pure_plinx import Plinx; Plinx().pull(1); import time; time.sleep(3)",
        ),
    )
    holder.start()
    deadline = time.monotonic() + 5
    while not waiting_in_fifo_open() and time.monotonic() < deadline:
        time.sleep(0.01)
    seen_waiting = waiting_in_fifo_open()
    child = ctypes.CDLL(None).fork()
    if child == 0:
        os._exit(0 if 0.0 <= Plinx().pull(2) <= 1.0 else 1)
    status = wait_for(child, 20)
    holder.join()
    os.waitpid(feeder, 0)
    print(json.dumps({"held before the fork": seen_waiting, "child": status}))


if __name__ == "__main__":
    main()
