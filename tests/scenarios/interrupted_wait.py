"""A draw that waits for randomness for good, and a SIGALRM handler that lets the wait go on
the first time it runs and raises KeyboardInterrupt the second time, as Ctrl-C would:

    python -m scenarios.interrupted_wait [--repair-random]

Run with getrandom answering EINTR for ever, or with the /dev fallback opening a /dev/random
that is a named pipe nobody writes to. With --repair-random, /dev/random then becomes the
kernel's device again and 20 draws follow. Prints how often the handler ran, whether the draw
raised the handler's own exception, and the later draws with what the process holds of the
random devices.
"""

import json
import os
import stat
import sys

from helpers.alarms import interrupted
from helpers.devices import held_devices

from pure_plinx import Plinx


def main(*options):
    handled, raised = interrupted(lambda: Plinx().pull(1))
    seen = {
        "handled": handled,
        "raised the handler's exception": raised == "the handler's exception",
    }
    if "--repair-random" in options:
        os.unlink("/dev/random")
        os.mknod("/dev/random", stat.S_IFCHR | 0o666, os.makedev(1, 8))
        seen["draws"] = [Plinx().pull(destiny) for destiny in range(20)]
        seen["held"] = held_devices()
    print(json.dumps(seen))


if __name__ == "__main__":
    main(*sys.argv[1:])
