"""While another thread waits for /dev/random in the process's first draw, the main thread
forks and draws:

    python -m scenarios.wait_elsewhere thread|isolated

Run in a private /dev whose /dev/random is a named pipe (helpers/private_dev.c), with
getrandom refused. The other thread draws in the main interpreter (thread) or in an isolated
sub-interpreter with a GIL of its own (isolated) and waits in open("/dev/random") until a
feeder process opens the pipe for writing, which it does only when the main thread says so,
at the end. Meanwhile the main thread forks (the C library's fork, through ctypes: os.fork()
would also run CPython's own clean-up of another interpreter in the child, which crashes
whenever a sub-interpreter is alive, CPython issue 139759), and the child exits at once;
then it draws too, and waits for /dev/random in turn until a SIGALRM handler raises. Prints
whether the other thread's wait was seen, the child's exit status ("hung" if it never came
back), what the main thread's draw raised, and whether the other thread drew.
"""

import ctypes
import json
import os
import sys
import threading

from helpers import subinterpreters
from helpers.alarms import interrupted
from helpers.waits import child_status, wait_until, waits_for_a_writer

from pure_plinx import Plinx

DRAW = "from pure_plinx import Plinx; Plinx().pull(1)"


def start_feeder():
    """A process that opens /dev/random for writing, and writes to it, once told to through
    the pipe whose write end this returns."""
    go_read, go_write = os.pipe()
    pid = os.fork()
    if pid == 0:
        os.close(go_write)
        os.read(go_read, 1)
        pool = os.open("/dev/random", os.O_WRONLY)
        os.write(pool, b"ready")
        os._exit(0)
    os.close(go_read)
    return pid, go_write


def main(kind):
    feeder, go = start_feeder()
    drew = []

    def draw_elsewhere():
        if kind == "thread":
            exec(DRAW)
        else:
            subinterpreters.run(kind, DRAW)
        drew.append(True)

    other = threading.Thread(target=draw_elsewhere)
    other.start()
    seen_waiting = wait_until(waits_for_a_writer, 30)
    child = ctypes.CDLL(None).fork()
    if child == 0:
        os._exit(0)
    seen = {
        "waiting seen": seen_waiting,
        "child": child_status(child, 20),
        "main draw raised": interrupted(lambda: Plinx().pull(2))[1],
    }
    os.write(go, b"x")
    other.join()
    os.waitpid(feeder, 0)
    print(json.dumps({**seen, "other thread drew": drew == [True]}))


if __name__ == "__main__":
    main(*sys.argv[1:])
