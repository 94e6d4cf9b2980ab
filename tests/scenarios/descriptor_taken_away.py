"""A draw on the /dev fallback, then the program takes the fallback's descriptor away in the
way named on the command line, then 100 draws more:

    python -m scenarios.descriptor_taken_away WAY

Between two draws: zeros closes the number and opens /dev/zero on it, closerange closes every
descriptor from 3 up, devnull puts /dev/null on it with dup2, pipe closes it and makes an
empty pipe whose read end takes the number. While a draw reads it, after the draw's check,
as another thread of the program might (helpers/descriptor_thief.c, which must be
preloaded), every tenth read: "zeros at the read" puts /dev/zero on it, "pipe at the read" an
empty pipe, "closed at the read" closes it. Prints the later draws, what the process then
holds of the random devices, and how often the thief took the descriptor.
"""

import ctypes
import json
import os
import sys

from helpers.devices import held_devices

from pure_plinx import Plinx


def reopened_on(fd, path):
    os.close(fd)
    assert os.open(path, os.O_RDONLY) == fd


def replaced_by_dup2(fd, path):
    other = os.open(path, os.O_RDONLY)
    os.dup2(other, fd)
    os.close(other)


def empty_pipe_on(fd):
    os.close(fd)
    read_end, _ = os.pipe()  # the write end stays open: a read would block, not end
    assert read_end == fd


BETWEEN_DRAWS = {
    "zeros": lambda fd: reopened_on(fd, "/dev/zero"),
    "closerange": lambda fd: os.closerange(3, 4096),
    "devnull": lambda fd: replaced_by_dup2(fd, "/dev/null"),
    "pipe": empty_pipe_on,
}
# The thief's ways (helpers/descriptor_thief.c).
AT_THE_READ = {"zeros at the read": 0, "pipe at the read": 1, "closed at the read": 2}


def main(way):
    plinx = Plinx()
    plinx.pull(1)
    [fd] = held_devices()["/dev/urandom"]
    if way in AT_THE_READ:
        thief = ctypes.CDLL(None)
        thief.plinx_thief_arm(fd, AT_THE_READ[way], 10)
    else:
        BETWEEN_DRAWS[way](fd)
    draws = [plinx.pull(4290) for _ in range(100)]
    seen = {"draws": draws, "held": held_devices()}
    if way in AT_THE_READ:
        seen["thefts"] = thief.plinx_thief_thefts()
    print(json.dumps(seen))


if __name__ == "__main__":
    main(*sys.argv[1:])
