"""Draws from a /dev fallback whose /dev/random is fed slowly through a named pipe, while
SIGALRM arrives every millisecond:

    python -m scenarios.fifo_fed NONCE DESTINY...

Run in a private /dev whose /dev/random is a named pipe (helpers/private_dev.c), with
getrandom refused and PLINX_SIGNAL_PROBE set (helpers.alarms). A forked feeder opens
/dev/random for writing, and writes to it, after a pause each, so the first draw blocks in
open and then in poll, and the signals cut those calls short. /dev/urandom is a regular file
that holds the nonce (hex), which every draw reads. Prints whether the handler restarts
system calls, the repr() of each draw, the feeder's wait status, and the deliveries and
interrupted system calls the probe counted during the draws.
"""

import json
import os
import signal
import sys
import time

from helpers.alarms import Alarms

from pure_plinx import Plinx


def feed():
    """The feeder's part, in the forked child; never returns."""
    status = 1
    try:
        signal.alarm(60)  # never outlive a draw that stopped waiting
        time.sleep(0.05)  # the draw waits in open("/dev/random") meanwhile
        with open("/dev/random", "wb", buffering=0) as pool:
            time.sleep(0.05)  # ... then in poll
            pool.write(b"ready")
        status = 0
    finally:
        if status != 0:
            # Whatever went wrong, a draw waiting for a writer gets one that closes at
            # once, and fails instead of waiting for good.
            try:
                os.close(os.open("/dev/random", os.O_WRONLY | os.O_NONBLOCK))
            except OSError:
                pass
        os._exit(status)


def main(nonce_hex, *destiny_texts):
    nonce = bytes.fromhex(nonce_hex)
    destinies = [int(text) for text in destiny_texts]
    alarms = Alarms()

    with open("/dev/urandom", "wb") as source:
        source.write(nonce)

    feeder = os.fork()
    if feeder == 0:
        feed()

    restarting = alarms.start(0.001)
    plinx = Plinx()
    draws = None
    try:
        before = alarms.deliveries()
        draws = [plinx.pull(destiny) for destiny in destinies]
        after = alarms.deliveries()
    finally:
        alarms.stop()
        if draws is None:
            os.kill(feeder, signal.SIGKILL)  # it may be waiting for a reader that is gone
        _, status = os.waitpid(feeder, 0)
    print(
        json.dumps(
            {
                "restarting": restarting,
                "draws": [repr(drawn) for drawn in draws],
                "feeder status": status,
                **{name: after[name] - before[name] for name in after},
            }
        )
    )


if __name__ == "__main__":
    main(*sys.argv[1:])
