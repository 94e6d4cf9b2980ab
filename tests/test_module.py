"""The module and the Plinx class as Python sees them."""

import ctypes
import errno
import importlib
import importlib.machinery
import importlib.metadata
import inspect
import os
import re
import subprocess
import sys
import sysconfig

import pytest

import pure_plinx
from pure_plinx import Plinx

CLASS_DOC = "Python 側の `Plinx` クラス。"
PULL_DOC = "`destiny` を元に 0.0〜1.0 の浮動小数値を 1 つ引く。"


def test_module_attributes():
    assert pure_plinx.__all__ == ["Plinx", "__version__"]
    assert type(pure_plinx.__all__) is list
    # The build hands the module the version the package metadata carries.
    assert pure_plinx.__version__ == importlib.metadata.version("pure_plinx")
    assert re.fullmatch(r"\d+\.\d+\.\d+", pure_plinx.__version__)
    assert pure_plinx.__doc__ == ""
    assert pure_plinx.Plinx is Plinx
    public = {name for name in vars(pure_plinx) if not name.startswith("__")}
    assert public == {"Plinx"}
    # The module body sets __all__ first, then each name it lists, in order.
    set_by_body = {"__all__", "Plinx", "__version__"}
    assert [name for name in vars(pure_plinx) if name in set_by_body] == [
        "__all__",
        "Plinx",
        "__version__",
    ]


def test_module_is_the_installed_extension():
    assert pure_plinx.__file__.endswith(tuple(importlib.machinery.EXTENSION_SUFFIXES))
    assert "site-packages" in pure_plinx.__file__


@pytest.mark.linux
def test_only_the_init_function_is_exported_and_libcrypto_is_linked_as_built():
    def run(*command):
        return subprocess.run(command, capture_output=True, text=True, check=True).stdout

    exported = run("nm", "-D", "--defined-only", pure_plinx.__file__)
    assert [line.split()[-1] for line in exported.splitlines()] == ["PyInit_pure_plinx"]
    # Shared in a development build; inside the extension in a release wheel.
    release_wheel = bool(os.environ.get("PLINX_RELEASE_WHEEL"))
    assert ("libcrypto.so" in run("ldd", pure_plinx.__file__)) != release_wheel


@pytest.mark.linux
def test_extension_counts_references_the_way_its_interpreter_does():
    # A debug interpreter (sys.gettotalrefcount) counts every reference, and an extension
    # built for it with Py_DEBUG calls into it to check each release; built without, it would
    # leave the interpreter's count wrong.
    undefined = subprocess.run(
        ["nm", "-D", "--undefined-only", pure_plinx.__file__],
        capture_output=True,
        text=True,
        check=True,
    ).stdout
    assert ("_Py_NegativeRefcount" in undefined) == hasattr(sys, "gettotalrefcount")


# A free-threaded interpreter turns its GIL back on, with a RuntimeWarning, for a module that
# does not declare it needs none.
if sysconfig.get_config_var("Py_GIL_DISABLED"):

    def test_import_leaves_the_free_threaded_interpreter_without_its_gil():
        environment = {name: value for name, value in os.environ.items() if name != "PYTHON_GIL"}
        imported = subprocess.run(
            [
                sys.executable,
                "-W",
                "error",
                "-c",
                "import sys, pure_plinx; print(sys._is_gil_enabled())",
            ],
            capture_output=True,
            text=True,
            env=environment,
        )
        assert (imported.returncode, imported.stdout, imported.stderr) == (0, "False\n", "")


def test_reimport_returns_the_same_module_without_running_the_body_again():
    pure_plinx.__all__.append("marker")
    try:
        del sys.modules["pure_plinx"]
        again = importlib.import_module("pure_plinx")
        assert again is pure_plinx
        assert again.Plinx is Plinx
        assert again.__all__ == ["Plinx", "__version__", "marker"]
    finally:
        sys.modules["pure_plinx"] = pure_plinx
        pure_plinx.__all__.remove("marker")


NONCE = "0123456789abcdef"


@pytest.mark.parametrize("subinterpreter", [False, True], ids=["main", "and a sub-interpreter"])
@pytest.mark.parametrize("allocator", ["default", "debug"])
@pytest.mark.parametrize(
    "source", [{"nonce": NONCE}, {"deny_getrandom": errno.EIO}], ids=["works", "fails"]
)
@pytest.mark.linux
def test_every_reinitialised_interpreter_gets_a_module_of_its_own(
    run_scenario, allocator, source, subinterpreter
):
    # Embedding applications may finalise the interpreter and start another, and start
    # sub-interpreters in each. Every interpreter must draw (or panic) as a lone one does,
    # with objects of its own.
    extra_env = {"PYTHONMALLOC": allocator}
    alone = run_scenario("draw_after_import", extra_env=extra_env, **source).stdout
    cycles = run_scenario(
        "draw_after_import",
        embedded_cycles=3,
        embedded_subinterpreter=subinterpreter,
        extra_env=extra_env,
        **source,
    )
    per_cycle = alone * (2 if subinterpreter else 1)
    assert cycles.stdout == "".join(f"cycle {cycle}\n{per_cycle}" for cycle in (1, 2, 3))


@pytest.mark.parametrize(
    "attribute, expected",
    [
        ("__name__", "Plinx"),
        ("__qualname__", "Plinx"),
        ("__module__", "pure_plinx"),
        ("__doc__", CLASS_DOC),
        ("__text_signature__", "()"),
        # The object header, two words or a free-threaded build's four, and one word more.
        ("__basicsize__", object.__basicsize__ + ctypes.sizeof(ctypes.c_ssize_t)),
        ("__itemsize__", 0),
        ("__bases__", (object,)),
    ],
)
def test_class_attributes(attribute, expected):
    assert getattr(Plinx, attribute) == expected


@pytest.mark.parametrize(
    "attribute, expected",
    [
        ("__name__", "pull"),
        ("__qualname__", "Plinx.pull"),
        ("__doc__", PULL_DOC),
        ("__text_signature__", "($self, destiny)"),
    ],
)
def test_pull_attributes(attribute, expected):
    assert getattr(Plinx.pull, attribute) == expected


def test_bound_pull_is_an_ordinary_builtin_method_that_help_can_show():
    bound = Plinx().pull
    assert type(bound) is type([].append)
    assert bound.__doc__ == PULL_DOC
    assert bound.__text_signature__ == "($self, destiny)"


def test_signatures_are_introspectable():
    assert str(inspect.signature(Plinx)) == "()"
    assert str(inspect.signature(Plinx.pull)) == "(self, /, destiny)"
    assert str(inspect.signature(Plinx().pull)) == "(destiny)"


def test_class_has_only_its_own_members():
    own = set(vars(Plinx)) - {"__doc__", "__module__"}
    assert own == {"__new__", "__repr__", "pull"}
    # Comparison and hashing are object's: identity.
    first, second = Plinx(), Plinx()
    assert first != second and first == first
    assert hash(first) == object.__hash__(first)


def test_cannot_be_subclassed():
    # The interpreter's own words for a final type, as it says them of bool.
    with pytest.raises(TypeError) as refused:
        type("Sub", (bool,), {})
    with pytest.raises(TypeError) as caught:
        type("Sub", (Plinx,), {})
    assert str(caught.value) == str(refused.value).replace("'bool'", "'pure_plinx.Plinx'")


def test_instances_take_no_attributes_but_the_class_does():
    instance = Plinx()
    with pytest.raises(AttributeError):
        instance.seed = 1
    assert not hasattr(instance, "__dict__")
    assert not hasattr(instance, "__weakref__")
    Plinx.extra = 42
    try:
        assert instance.extra == 42
    finally:
        del Plinx.extra


def test_repr_and_str():
    instances = [Plinx() for _ in range(3)]
    assert {repr(instance) for instance in instances} == {"Plinx()"}
    assert {str(instance) for instance in instances} == {"Plinx()"}


def test_imports_and_draws_with_the_allocators_debug_hooks(run_scenario):
    # The hooks check that each block goes back to the allocator domain it came from.
    result = run_scenario("draw_in_range", extra_env={"PYTHONMALLOC": "debug"})
    assert result.stdout == "True\n"
