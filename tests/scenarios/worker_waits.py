"""A thread other than the main one makes the process's first draw, and waits for /dev/random,
a named pipe that nobody writes to, while a forked watcher sends the process SIGINT as soon
as it sees that wait:

    python -m scenarios.worker_waits

Run in a private /dev whose /dev/random is a named pipe (helpers/private_dev.c), with
getrandom refused. The main thread meanwhile runs Python code, which must go on while the
worker waits, until SIGINT's KeyboardInterrupt ends it. Prints the watcher's exit status
(0: it saw the wait) and whether the interrupt reached the main thread.
"""

import faulthandler
import json
import os
import signal
import threading
import time

from helpers.waits import wait_until, waits_for_a_writer

from pure_plinx import Plinx


def watch(parent):
    """The watcher's part, in the forked child; never returns, and signals the parent
    whatever happens, so that a watcher that fails leaves no parent waiting for good."""
    seen = False
    try:
        seen = wait_until(lambda: waits_for_a_writer(parent), 30)
    finally:
        os.kill(parent, signal.SIGINT)  # as Ctrl-C sends it
        os._exit(0 if seen else 1)


def main():
    # Python makes SIGINT raise KeyboardInterrupt only where it was not ignored at start-up,
    # and a shell script ignores it for the jobs it runs in the background.
    signal.signal(signal.SIGINT, signal.default_int_handler)
    watcher = os.fork()
    if watcher == 0:
        watch(os.getppid())
    # Should the process hang all the same: where each thread is, rather than a timeout.
    # (Its watchdog thread starts after the fork, which a lone thread makes.)
    faulthandler.dump_traceback_later(45, exit=True)
    worker = threading.Thread(target=lambda: Plinx().pull(1), daemon=True)
    interrupted = False
    try:
        # The interrupt may come as soon as the worker waits, before start() returns.
        worker.start()
        while True:
            time.sleep(0.001)
    except KeyboardInterrupt:
        interrupted = True
    _, status = os.waitpid(watcher, 0)
    faulthandler.cancel_dump_traceback_later()
    print(json.dumps({"watcher": os.waitstatus_to_exitcode(status), "interrupted": interrupted}))


if __name__ == "__main__":
    main()
