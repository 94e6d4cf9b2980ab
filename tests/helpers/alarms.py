"""SIGALRM for the scenarios: a Python handler wrapped by a C-level counter
(helpers/signal_probe.c, loaded from PLINX_SIGNAL_PROBE) that sees every delivery, including
those the interpreter coalesces into one call of the Python handler, and those that cut a
system call short; and a handler that ends a draw waiting for good, as Ctrl-C would."""

import ctypes
import os
import signal


class Alarms:
    def __init__(self):
        self.probe = ctypes.CDLL(os.environ["PLINX_SIGNAL_PROBE"])
        self.handled = 0

    def _count(self, signal_number, frame):
        self.handled += 1

    def start(self, interval):
        """Fires SIGALRM every `interval` seconds; True if the handler restarts system calls."""
        signal.signal(signal.SIGALRM, self._count)
        flags = self.probe.signal_probe_install(signal.SIGALRM)
        assert flags != -1
        signal.setitimer(signal.ITIMER_REAL, interval, interval)
        return bool(flags & self.probe.signal_probe_restart_flag())

    def stop(self):
        signal.setitimer(signal.ITIMER_REAL, 0, 0)
        self.probe.signal_probe_remove()
        signal.signal(signal.SIGALRM, signal.SIG_IGN)

    def deliveries(self):
        return {
            "delivered": self.probe.signal_probe_delivered(),
            "interrupted": self.probe.signal_probe_interrupted(),
        }


def interrupted(call):
    """Runs call() while SIGALRM arrives every 50 ms, with a handler that lets the wait go
    on the first time and raises KeyboardInterrupt the second, as Ctrl-C would. Returns how
    often the handler ran and what call() raised: "the handler's exception", the repr() of
    another, or None."""
    handled = 0
    interrupt = KeyboardInterrupt()

    def on_alarm(signum, frame):
        nonlocal handled
        handled += 1
        if handled == 2:
            raise interrupt

    signal.signal(signal.SIGALRM, on_alarm)
    signal.setitimer(signal.ITIMER_REAL, 0.05, 0.05)
    try:
        call()
    except BaseException as error:
        return handled, "the handler's exception" if error is interrupt else repr(error)
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
    return handled, None
