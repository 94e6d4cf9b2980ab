"""How many distinct values a number of fresh draws must show.

A draw takes one of 2**32 values, so fresh draws repeat by chance: n of them hold about
n * (n - 1) / 2**33 equal pairs, and a repeat is more likely than not from about 77,000 draws
on. A test that demands n distinct values fails now and then for no fault; one that allows
the repeats chance explains stays sharp, since a source that replays or repeats its bytes
repeats far more often.
"""

import math

VALUES = 2**32
# How rarely a correct module may fail such a test.
ODDS = 1e-12


def fewest_distinct(count):
    """The fewest distinct values among `count` fresh draws that chance leaves, but for once
    in more than 10**12 runs: `count` less the repeats that the number of equal pairs (about
    Poisson-distributed) does not exceed at those odds."""
    pairs = count * (count - 1) / 2 / VALUES
    repeats, term = 0, math.exp(-pairs)
    beyond = -math.expm1(-pairs)  # the chance of more than `repeats` equal pairs
    while beyond > ODDS:
        repeats += 1
        term *= pairs / repeats
        beyond -= term
    return count - repeats
