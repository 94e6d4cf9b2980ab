"""Waiting, in a scenario, for what other threads and processes do: a thread of a process
blocked in open() of a named pipe that has no writer yet, and a child process's end."""

import os
import time


def waits_for_a_writer(pid="self"):
    """Whether a thread of process `pid` waits in the kernel for a named pipe's writer."""
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/wchan") as wchan:
                if wchan.read() == "wait_for_partner":
                    return True
        except FileNotFoundError:  # the thread ended meanwhile
            continue
    return False


def wait_until(condition, seconds):
    """Whether `condition()` became true within `seconds`."""
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.01)
    return True


def child_status(pid, seconds):
    """The exit code of child `pid`, or "hung" (and it is killed) if it is still running
    after `seconds`."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        done, status = os.waitpid(pid, os.WNOHANG)
        if done:
            return os.waitstatus_to_exitcode(status)
        time.sleep(0.01)
    os.kill(pid, 9)
    os.waitpid(pid, 0)
    return "hung"
