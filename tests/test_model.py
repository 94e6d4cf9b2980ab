"""The installed module against plinx_model, the plain-Python model of one draw.

With getrandom answering a fixed nonce, a draw is a pure function of the destiny, so the
module and the model must agree to the last bit for every destiny and nonce.
"""

import hashlib
import json
import math

import pytest

import plinx_model

NONCES = ["0000000000000000", "ffffffffffffffff", "0123456789abcdef", "5a3cc3a50ff0e11e"]

INT64_MIN = -(2**63)
INT64_MAX = 2**63 - 1

EDGES = [
    INT64_MIN,
    INT64_MIN + 1,
    INT64_MAX,
    INT64_MAX - 1,
    -(2**32),
    2**32,
    -(2**31),
    2**31 - 1,
    2**40,
    -(10**18),
    10**18,
    4290,
    -7,
]

# Destinies whose trees, under the nonces above, take the rarer turns: a power operator that
# divides by a zero magnitude and falls back to its left operand (3322, -591), bit operators
# saturating an operand of 2**64 or more (-8664, 3306, -9130, 2529, -5376), and the floor
# operator given negative zero, whose sign must survive into the fixed text (1720, -605).
# test_the_batch_takes_the_rare_turns keeps this list honest.
RARE_TURNS = [3322, -591, -8664, 3306, -9130, 2529, -5376, 1720, -605]

# With the four nonces, over 10,000 draws: on Windows they also show that the module and the
# model call the same C runtime's mathematics, the interpreter's.
DESTINIES = sorted(set(range(-1250, 1251)) | set(EDGES) | set(RARE_TURNS))


def seed_slices(destiny, nonce):
    seed = hashlib.sha256(plinx_model.decimal_text(destiny) + nonce).digest()
    return plinx_model.cut_slices(seed)


def test_model_reproduces_the_worked_example():
    ops, constants, leaves = seed_slices(4290, bytes(8))
    assert ops.hex() == "9eae5c90853aa4a80632"
    assert constants.hex() == "638e498d2c1f1c58"
    assert leaves.hex() == "1b67959c920473b36216f19a"
    assert plinx_model.tree_variable(ops, 4290) == 72.23359571589008
    assert plinx_model.tree_value(ops, constants, leaves, 4290) == 638.0
    assert plinx_model.draw(4290, bytes(8)) == 0.058615363915128484


@pytest.mark.parametrize(
    "value, text",
    [
        (0.00048828125, "0.0004882812"),
        (0.00146484375, "0.0014648438"),
        (-0.0, "-0.0000000000"),
        (-1e-12, "-0.0000000000"),
        (2.5, "2.5000000000"),
        (1e20, "100000000000000000000.0000000000"),
    ],
)
def test_model_fixed_text(value, text):
    assert plinx_model.fixed_text(value) == text.encode("ascii")


@pytest.mark.parametrize("nonce", NONCES)
def test_module_draws_what_the_model_draws(run_scenario, nonce):
    output = run_scenario("pull_all", *DESTINIES, nonce=nonce).stdout
    drawn = [float.fromhex(text) for text in json.loads(output)]
    assert len(drawn) == len(DESTINIES)
    nonce_bytes = bytes.fromhex(nonce)
    disagreements = [
        (destiny, module_value, plinx_model.draw(destiny, nonce_bytes))
        for destiny, module_value in zip(DESTINIES, drawn)
        if module_value != plinx_model.draw(destiny, nonce_bytes)
    ]
    assert disagreements == []


def test_the_batch_takes_the_rare_turns(monkeypatch):
    """The comparison above is only as strong as the trees it reaches."""
    applied = set()
    power_fell_back = []
    saturated = set()
    signed_zero_rounding = set()

    def recording(kind, index, operator):
        def apply(*operands):
            applied.add((kind, index))
            if kind == "binary" and index == 4:
                power_fell_back.append(not math.isfinite(plinx_model.small_power(*operands)))
            if kind == "binary" and 10 <= index <= 14 and max(map(abs, operands)) >= 2.0**64:
                saturated.add(index)
            # floor(-0.0) and ceil of (-1, 0) are negative zeros in C, plain 0 in Python.
            if kind == "unary" and index in (19, 20):
                x = operands[0]
                rounded = math.floor(x) if index == 19 else math.ceil(x)
                if rounded == 0 and math.copysign(1.0, x) < 0:
                    signed_zero_rounding.add(index)
            return operator(*operands)

        return apply

    for kind, name in (("unary", "UNARY"), ("binary", "BINARY")):
        table = getattr(plinx_model, name)
        wrapped = [recording(kind, index, operator) for index, operator in enumerate(table)]
        monkeypatch.setattr(plinx_model, name, wrapped)

    values = [
        plinx_model.tree_value(*seed_slices(destiny, bytes.fromhex(nonce)), destiny)
        for nonce in NONCES
        for destiny in DESTINIES
    ]

    assert applied == {(kind, index) for kind in ("unary", "binary") for index in range(25)}
    assert any(power_fell_back)
    assert saturated == {10, 11, 12, 13, 14}
    assert signed_zero_rounding == {19, 20}
    # Both routes of the fixed text: below 2**30 and far above, where every digit is spelled out.
    assert any(abs(value) >= 1e100 for value in values)
    assert any(0 < abs(value) < 2**30 and value != int(value) for value in values)
    assert any(value < 0 for value in values)
    assert any(value == 0 and math.copysign(1.0, value) < 0 for value in values)
