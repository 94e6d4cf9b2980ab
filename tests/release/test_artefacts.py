"""The release in $PLINX_DIST as users receive it (tools/build-release.sh builds it): every
artefact installs on its own, outside the source tree, and draws.

Wheels are installed where this machine has their architecture and their interpreter; the
release script runs these tests on Debian 12, in the Debian unstable root, so that every
x86_64 wheel meets its own, in the Debian 11 root, the oldest glibc at hand above the
wheels' floor, and in the arm64 root, where the aarch64 wheel for its CPython 3.11 does.
Where a system cannot build from source, PLINX_SOURCE_BUILD_UNAVAILABLE says why, and the
tests that do skip with it."""

import os
import platform
import re
import shutil
import subprocess
import tarfile
import zipfile
from pathlib import Path

import pytest

DIST = Path(os.environ.get("PLINX_DIST", "dist")).resolve()
PROJECT = Path(__file__).resolve().parents[2]
VERSIONS = ["3.9", "3.10", "3.11", "3.12", "3.13", "3.14", "3.15"]
# Free-threaded wheels, x86_64 only: those that tools/build-release.sh could build here.
FREE_THREADED = os.environ.get("PLINX_FREE_THREADED", "").split()
WINDOWS_VERSIONS = ["3.9", "3.10", "3.11", "3.12", "3.13"]
# The architectures with wheels, as the tags and `uname -m` name them, and as readelf does.
MACHINES = {"x86_64": "Advanced Micro Devices X86-64", "aarch64": "AArch64"}
# What a Windows extension may import: the interpreter's DLL, the system's own, and the
# C runtime that python.org's CPython has beside it (UCRT and VCRUNTIME140).
WINDOWS_IMPORTS = re.compile(
    r"python3\d+\.dll|kernel32\.dll|bcrypt\.dll|api-ms-win-crt-[a-z]+-l1-1-0\.dll|vcruntime140\.dll",
    re.IGNORECASE,
)
# The oldest glibc the wheels are built for, and the tag pip reads it from (with the older
# name of the same policy that pip before 20.3 knows).
GLIBC_FLOOR = (2, 17)
PLATFORM_TAG = re.compile(
    r"manylinux2014_(?P<arch>\w+)\.manylinux_{}_{}_(?P=arch)".format(*GLIBC_FLOOR)
)
NO_SOURCE_BUILD = os.environ.get("PLINX_SOURCE_BUILD_UNAVAILABLE")
needs_source_build = pytest.mark.skipif(bool(NO_SOURCE_BUILD), reason=NO_SOURCE_BUILD or "")
WORKED_EXAMPLE = "0.058615363915128484"
DAEMON_THREADS = PROJECT / "tests" / "scenarios" / "daemon_draws_at_exit.py"
WHEEL_NAME = re.compile(
    r"pure_plinx-(?P<version>[^-]+)-cp3(?P<minor>\d+)-cp3(?P=minor)(?P<threading>t?)"
    r"-(?P<platform>[\w.]+)\.whl"
)
DRAW = """
import pathlib, sys, importlib.metadata, pure_plinx
drawn = pure_plinx.Plinx().pull(4290)
assert type(drawn) is float and 0.0 <= drawn <= 1.0, drawn
assert pure_plinx.__version__ == importlib.metadata.version("pure_plinx")
print(pathlib.Path(pure_plinx.__file__).resolve())
"""


def run(*command, **options):
    return subprocess.run(command, check=True, capture_output=True, text=True, **options)


def interpreter(version):
    """A CPython `version` on this machine (in the project's venv for it), or None."""
    made = subprocess.run(
        ["bash", str(PROJECT / "tools" / "make-venv.sh"), version],
        capture_output=True,
        text=True,
    )
    return Path(made.stdout.strip()) / "bin" / "python" if made.returncode == 0 else None


def wheel_version(wheel):
    """The CPython a wheel is for: 3.13, or 3.13t for a free-threaded one."""
    match = WHEEL_NAME.fullmatch(wheel.name)
    return f"3.{match['minor']}{match['threading']}"


def wheel_arch(wheel):
    """x86_64 or aarch64 for a manylinux wheel, win_amd64 for a Windows one."""
    platform_tag = WHEEL_NAME.fullmatch(wheel.name)["platform"]
    if platform_tag == "win_amd64":
        return platform_tag
    match = PLATFORM_TAG.fullmatch(platform_tag)
    return match["arch"] if match else None


def extension_name(wheel):
    """The file name of the extension that `wheel` must hold."""
    match = WHEEL_NAME.fullmatch(wheel.name)
    if wheel_arch(wheel) == "win_amd64":
        return f"pure_plinx.cp3{match['minor']}-win_amd64.pyd"
    return (
        f"pure_plinx.cpython-3{match['minor']}{match['threading']}-{wheel_arch(wheel)}-linux-gnu.so"
    )


def fresh_venv(version, directory):
    """A new virtual environment outside the source tree, with nothing installed."""
    run(str(interpreter(version)), "-m", "venv", str(directory))
    return directory / "bin" / "python"


def draw_in(python, cwd):
    """Imports the module in isolated mode, away from the source tree, and draws."""
    return Path(run(str(python), "-I", "-c", DRAW, cwd=cwd).stdout.strip())


WHEELS = sorted(DIST.glob("*.whl"))
LINUX_WHEELS = [wheel for wheel in WHEELS if wheel_arch(wheel) in MACHINES]
WINDOWS_WHEELS = [wheel for wheel in WHEELS if wheel_arch(wheel) == "win_amd64"]
WHEELS_HERE = [
    wheel
    for wheel in WHEELS
    if wheel_arch(wheel) == platform.machine() and interpreter(wheel_version(wheel))
]


def test_dist_holds_the_sdist_and_a_wheel_per_cpython_and_architecture():
    names = sorted(path.name for path in DIST.iterdir())
    sdists = [name for name in names if name.endswith(".tar.gz")]
    assert len(sdists) == 1, names
    version = sdists[0].removeprefix("pure_plinx-").removesuffix(".tar.gz")
    matches = [WHEEL_NAME.fullmatch(wheel.name) for wheel in WHEELS]
    assert all(matches), names
    for match in matches:
        assert match["version"] == version
        # Repaired: a manylinux tag that installers accept, never the bare linux one.
        assert match["platform"] == "win_amd64" or PLATFORM_TAG.fullmatch(match["platform"])
    built = sorted((wheel_arch(wheel), wheel_version(wheel)) for wheel in WHEELS)
    assert built == sorted(
        [(arch, v) for arch in MACHINES for v in VERSIONS]
        + [("x86_64", v) for v in FREE_THREADED]
        + [("win_amd64", v) for v in WINDOWS_VERSIONS]
    )
    assert len(names) == 1 + len(built), names


@pytest.mark.parametrize("wheel", WHEELS, ids=lambda wheel: wheel.name)
def test_wheel_holds_the_extension_its_types_and_the_licences(wheel):
    match = WHEEL_NAME.fullmatch(wheel.name)
    dist_info = f"pure_plinx-{match['version']}.dist-info"
    with zipfile.ZipFile(wheel) as archive:
        # auditwheel writes entries for the directories as well; only files count.
        names = sorted(name for name in archive.namelist() if not name.endswith("/"))
    extension = [name for name in names if name.endswith((".so", ".pyd"))]
    assert extension == [extension_name(wheel)]
    assert names == sorted(
        [
            *extension,
            "pure_plinx-stubs/__init__.pyi",
            f"{dist_info}/METADATA",
            f"{dist_info}/RECORD",
            f"{dist_info}/WHEEL",
            f"{dist_info}/licenses/LICENSE",
            f"{dist_info}/licenses/LICENSE-OpenSSL",
        ]
    )


def needed_symbols(extension):
    """(name, version or None, binding) of each symbol the extension takes from elsewhere."""
    table = run("readelf", "--dyn-syms", "--wide", str(extension)).stdout
    needed = []
    for line in table.splitlines():
        fields = line.split()
        if len(fields) >= 8 and fields[6] == "UND" and fields[7]:
            name, _, version = fields[7].partition("@")
            needed.append((name, version or None, fields[4]))
    return needed


def extracted_extension(wheel, directory):
    with zipfile.ZipFile(wheel) as archive:
        return archive.extract(extension_name(wheel), directory)


@pytest.mark.parametrize("wheel", LINUX_WHEELS, ids=lambda wheel: wheel.name)
def test_wheel_needs_no_more_of_the_c_library_than_its_tag_promises(wheel, tmp_path):
    needed = needed_symbols(extracted_extension(wheel, tmp_path))
    # A function that the target glibc lacks is left undefined without a version, which the
    # tag's check cannot see; only the interpreter's own symbols come unversioned.
    unversioned = [
        name
        for name, version, binding in needed
        if version is None and binding != "WEAK" and not name.startswith(("Py", "_Py"))
    ]
    assert unversioned == []
    glibc = [
        tuple(map(int, v.removeprefix("GLIBC_").split(".")))
        for _, v, _ in needed
        if v and v.startswith("GLIBC_")
    ]
    assert glibc and max(glibc) <= GLIBC_FLOOR, max(glibc)


@pytest.mark.parametrize("wheel", LINUX_WHEELS, ids=lambda wheel: wheel.name)
def test_wheel_extension_is_built_for_its_tag_and_stripped(wheel, tmp_path):
    extension = extracted_extension(wheel, tmp_path)
    headers = run("readelf", "--file-header", "--section-headers", "--wide", extension).stdout
    assert re.search(rf"^\s*Machine:\s*{MACHINES[wheel_arch(wheel)]}$", headers, re.M), headers
    # Debug information or a full symbol table would make the wheel several times larger.
    assert not re.search(r"\s\.(debug_\w+|symtab)\s", headers), headers


@pytest.mark.parametrize("wheel", WHEELS_HERE, ids=lambda wheel: wheel.name)
def test_wheel_installs_alone_draws_and_needs_no_libcrypto(wheel, tmp_path):
    python = fresh_venv(wheel_version(wheel), tmp_path / "venv")
    run(
        str(python),
        "-m",
        "pip",
        "install",
        "--quiet",
        "--disable-pip-version-check",
        "--no-index",
        "--only-binary=:all:",
        str(wheel),
    )
    extension = draw_in(python, tmp_path)
    assert extension.is_relative_to(tmp_path / "venv")
    # libcrypto is inside the extension, so the system's is never loaded for it.
    needed = run("ldd", str(extension)).stdout
    assert "libcrypto" not in needed, needed
    exported = run("nm", "-D", "--defined-only", str(extension)).stdout.split()
    assert exported[1::3] == ["T"] and exported[2::3] == ["PyInit_pure_plinx"], exported
    # CPython 3.9 to 3.13 end a daemon thread inside a draw at exit by unwinding it with the
    # C library's unwinder, which the extension's C++ frames must understand.
    for _ in range(10):
        ended = subprocess.run(
            [str(python), "-I", str(DAEMON_THREADS), "slow"], capture_output=True, text=True
        )
        assert (ended.returncode, ended.stdout) == (0, "main thread done"), ended.stderr


def portable_executable(extension):
    """The names of the DLLs a Windows extension imports, and of what it exports."""
    table = run("objdump", "-p", str(extension)).stdout
    imports = re.findall(r"^\s*DLL Name: (\S+)$", table, re.M)
    exported = table.partition("[Ordinal/Name Pointer] Table")[2].split("\n\n")[0]
    # "[   0] NAME" (binutils 2.40), or "[   0] +base[   1]  0000 NAME" (2.47).
    return imports, re.findall(r"^\s*\[\s*\d+\].*\s(\S+)$", exported, re.M)


def objdump_reads_windows_images():
    """Whether this system's objdump reads x86-64 Windows images (an aarch64 one does not)."""
    return "pe-x86-64" in run("objdump", "--help").stdout


@pytest.mark.skipif(
    not objdump_reads_windows_images(), reason="this objdump reads no x86-64 Windows images"
)
@pytest.mark.parametrize("wheel", WINDOWS_WHEELS, ids=lambda wheel: wheel.name)
def test_windows_extension_needs_only_what_cpython_has_beside_it(wheel, tmp_path):
    imports, exported = portable_executable(extracted_extension(wheel, tmp_path))
    assert [name for name in imports if not WINDOWS_IMPORTS.fullmatch(name)] == []
    minor = WHEEL_NAME.fullmatch(wheel.name)["minor"]
    assert f"python3{minor}.dll" in imports, imports
    # The C runtime's mathematics, not a toolchain's own: the interpreter's math module
    # calls the same (plinx-core/src/libm.hpp).
    assert "api-ms-win-crt-math-l1-1-0.dll" in imports, imports
    assert exported == ["PyInit_pure_plinx"]


def test_some_wheel_meets_its_interpreter_here():
    assert WHEELS_HERE, f"no interpreter here for any wheel in {DIST}"


@pytest.fixture(scope="module")
def sdist_source(tmp_path_factory):
    """The sdist, unpacked."""
    (sdist,) = DIST.glob("*.tar.gz")
    unpacked = tmp_path_factory.mktemp("sdist")
    with tarfile.open(sdist) as archive:
        # The safe filter where this CPython has it (3.11.4 and later, and security releases).
        safe = {"filter": "data"} if hasattr(tarfile, "data_filter") else {}
        archive.extractall(unpacked, **safe)
    (source,) = unpacked.iterdir()
    return source


def pip_install_sdist(source, tmp_path):
    version = next(v for v in VERSIONS if interpreter(v))
    python = fresh_venv(version, tmp_path / "venv")
    command = [str(python), "-m", "pip", "install", "--disable-pip-version-check", str(source)]
    return python, subprocess.run(command, capture_output=True, text=True)


@needs_source_build
def test_sdist_alone_builds_a_module_that_draws(sdist_source, tmp_path):
    python, installed = pip_install_sdist(sdist_source, tmp_path)
    assert installed.returncode == 0, installed.stdout + installed.stderr
    assert draw_in(python, tmp_path).is_relative_to(tmp_path / "venv")


@pytest.mark.skipif(not NO_SOURCE_BUILD, reason="this system builds from source")
def test_sdist_on_a_compiler_without_cxx20_says_what_to_install(sdist_source, tmp_path):
    _, installed = pip_install_sdist(sdist_source, tmp_path)
    assert installed.returncode != 0
    said = " ".join((installed.stdout + installed.stderr).split())
    assert "does not compile C++20" in said and "apt install g++" in said, said


@needs_source_build
def test_sdist_configures_builds_and_tests_the_engine_with_cmakes_defaults(sdist_source, tmp_path):
    # As distributions build and test a package: the engine's own suite comes with the sdist.
    run("cmake", "-S", str(sdist_source), "-B", str(tmp_path), "--log-level=WARNING")
    run("cmake", "--build", str(tmp_path), "-j2", "--target", "plinx-core-tests")
    run("ctest", "--test-dir", str(tmp_path), "--no-tests=error", "-j2")


# What a machine without a compiler, or without libcrypto's headers, is told: the package to
# install on each family of distributions.
@needs_source_build
@pytest.mark.parametrize(
    "options, environment, expected",
    [
        pytest.param(
            ["-DCMAKE_DISABLE_FIND_PACKAGE_OpenSSL=ON"],
            {},
            ["apt install libssl-dev", "dnf install openssl-devel", "apk add openssl-dev"],
            id="no libcrypto",
        ),
        pytest.param(
            [],
            {"CXX": "/nonexistent/c++"},
            ["needs a C++20 compiler", "apt install g++", "dnf install gcc-c++", "apk add g++"],
            id="no compiler",
        ),
    ],
)
def test_configuring_without_a_requirement_says_what_to_install(
    sdist_source, tmp_path, options, environment, expected
):
    configured = subprocess.run(
        ["cmake", "-S", str(sdist_source), "-B", str(tmp_path), *options],
        capture_output=True,
        text=True,
        env={**os.environ, **environment},
    )
    assert configured.returncode != 0
    said = " ".join(configured.stderr.split())
    assert all(text in said for text in expected), said


CONSUMER = PROJECT / "tests" / "cpp_consumer"


@pytest.fixture(scope="module")
def cpp_prefix(tmp_path_factory):
    """The engine as `cmake --install` puts it into a prefix."""
    work = tmp_path_factory.mktemp("cpp")
    build, prefix = work / "build", work / "prefix"
    run(
        "cmake",
        "-S",
        str(PROJECT),
        "-B",
        str(build),
        "--log-level=WARNING",
        "-DPLINX_BUILD_TESTS=OFF",
        "-DPLINX_BUILD_BENCHMARKS=OFF",
        "-DPLINX_BUILD_EXAMPLES=OFF",
    )
    run("cmake", "--build", str(build), "-j2")
    run("cmake", "--install", str(build), "--prefix", str(prefix), "--component", "development")
    return prefix


@needs_source_build
def test_cpp_package_holds_the_contract_the_library_and_its_descriptions(cpp_prefix):
    installed = sorted(
        str(path.relative_to(cpp_prefix)) for path in cpp_prefix.rglob("*") if path.is_file()
    )
    assert installed == [
        "include/plinx/bytes.hpp",
        "include/plinx/engine.hpp",
        "include/plinx/waiting.hpp",
        "lib/cmake/plinx/plinxConfig.cmake",
        "lib/cmake/plinx/plinxConfigVersion.cmake",
        "lib/cmake/plinx/plinxTargets-release.cmake",
        "lib/cmake/plinx/plinxTargets.cmake",
        "lib/libplinx-core.a",
        "lib/pkgconfig/plinx.pc",
    ]


@needs_source_build
def test_cmake_consumer_finds_the_package_and_draws_the_known_answer(cpp_prefix, tmp_path):
    run(
        "cmake",
        "-S",
        str(CONSUMER),
        "-B",
        str(tmp_path),
        "--log-level=WARNING",
        f"-DCMAKE_PREFIX_PATH={cpp_prefix}",
    )
    run("cmake", "--build", str(tmp_path))
    assert run(str(tmp_path / "plinx-consumer")).stdout == WORKED_EXAMPLE + "\n"


@needs_source_build
def test_pkg_config_consumer_draws_the_known_answer(cpp_prefix, tmp_path):
    flags = run(
        "pkg-config",
        "--cflags",
        "--libs",
        "plinx",
        env={**os.environ, "PKG_CONFIG_PATH": str(cpp_prefix / "lib" / "pkgconfig")},
    )
    consumer = tmp_path / "consumer"
    run(
        shutil.which("c++") or "g++",
        "-std=c++20",
        str(CONSUMER / "main.cpp"),
        "-o",
        str(consumer),
        *flags.stdout.split(),
    )
    assert run(str(consumer)).stdout == WORKED_EXAMPLE + "\n"
