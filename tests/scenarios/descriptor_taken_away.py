"""A draw on the /dev fallback, then the program takes the fallback's descriptor away in the
way named on the command line, then 100 draws more:

    python -m scenarios.descriptor_taken_away zeros|closerange|devnull|pipe

zeros closes the number and opens /dev/zero on it, closerange closes every descriptor from 3
up, devnull puts /dev/null on it with dup2, pipe closes it and makes an empty pipe whose read
end takes the number. Prints the later draws and what the process then holds of the random
devices.
"""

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


TAKE_AWAY = {
    "zeros": lambda fd: reopened_on(fd, "/dev/zero"),
    "closerange": lambda fd: os.closerange(3, 4096),
    "devnull": lambda fd: replaced_by_dup2(fd, "/dev/null"),
    "pipe": empty_pipe_on,
}


def main(way):
    plinx = Plinx()
    plinx.pull(1)
    [fd] = held_devices()["/dev/urandom"]
    TAKE_AWAY[way](fd)
    draws = [plinx.pull(4290) for _ in range(100)]
    print(json.dumps({"draws": draws, "held": held_devices()}))


if __name__ == "__main__":
    main(*sys.argv[1:])
