#!/usr/bin/env bash
# build-cpython.sh 3.13t|3.14t|3.14: builds a CPython that no registry here serves, and prints
# its prefix, PLINX_ROOTS/cpython-VERSION (PLINX_ROOTS defaults to ~/.cache/pure_plinx, where
# tools/in-debian.sh keeps its roots): the free-threaded 3.13t and 3.14t (./configure
# --disable-gil) for the tests, and 3.14 with its GIL, built alike, for the benchmark that
# compares the two (bench/free_threading_bench.py). Callers can write
#   prefix=$(bash tools/build-cpython.sh 3.14t) && "$prefix/bin/python3.14t" -m venv DIR
# An interpreter already there that passes the checks below is reused; delete the folder to
# build again. All progress goes to standard error; a build takes 4 to 5 minutes on 2 idle
# cores.
# Sources: 3.13t from Debian unstable's python3.13 source package (its upstream tarball, without
# Debian's patches), fetched by apt with a state of its own, so that this system's sources and
# lists stay as they are while apt checks the files against the signed Sources index; 3.14 and
# 3.14t from PLINX_CPYTHON_SOURCES (default: shared/cpython beside the repository), since
# Debian's archive has no python3.14 source package here. Exits with 3 when that tarball is
# missing, so that a caller can leave 3.14 out and say so.
set -euo pipefail
cd "$(dirname "$0")/.."

case ${1:-} in
  3.13t)
    package=python3.13=3.13.15-1
    tarball=python3.13_3.13.15.orig.tar.xz ;;
  3.14t | 3.14)
    tarball=${PLINX_CPYTHON_SOURCES:-$(dirname "$PWD")/shared/cpython}/Python-3.14.7.tar.xz
    sha256=1c3cccb77ec9d50da724107c0a7ece79deaf3b59f02f677e3d7d26508160450d ;;
  *)
    echo "usage: build-cpython.sh 3.13t|3.14t|3.14" >&2
    exit 2 ;;
esac
version=$1
# 3.14t is free-threaded, 3.14 not: the flag, and what the interpreter must then say.
free_threaded=0 gil=()
if [[ $version == *t ]]; then free_threaded=1 gil=(--disable-gil); fi
prefix=${PLINX_ROOTS:-${XDG_CACHE_HOME:-$HOME/.cache}/pure_plinx}/cpython-$version
work=$prefix.partial
log=$prefix.partial.log

# What the tests use: ctypes, ssl and hashlib (pip), zlib, sub-interpreters, and _testcapi,
# a test module. Also what tells a finished build from an interrupted one.
check() {
  "$prefix/bin/python$version" -I -c "import sysconfig, ctypes, ssl, hashlib, _hashlib, zlib
import _testcapi, _interpreters
assert bool(sysconfig.get_config_var('Py_GIL_DISABLED')) == bool($free_threaded), 'wrong build'"
}
if check 2>/dev/null; then
  echo "$prefix"
  exit 0
fi
# One build at a time: a second run, from another checkout say, waits and then finds it made.
mkdir -p "$(dirname "$prefix")"
exec 9>"$prefix.lock"
flock 9
if check 2>/dev/null; then
  echo "$prefix"
  exit 0
fi

if [ -n "${sha256:-}" ]; then
  if [ ! -f "$tarball" ]; then
    echo "build-cpython.sh: $tarball is missing; CPython $version cannot be built" >&2
    exit 3
  fi
  echo "$sha256  $tarball" | sha256sum --check --quiet - >&2 ||
    { echo "build-cpython.sh: $tarball is not CPython's release" >&2; exit 1; }
fi

# The compiler and the headers of the extension modules the tests need (_bz2 and _lzma too);
# not those of readline, curses, Tk, SQLite or gdbm, whose modules the tests do without.
bash tools/install-build-deps.sh gcc make pkgconf xz-utils debian-archive-keyring libffi-dev \
  libssl-dev zlib1g-dev libbz2-dev liblzma-dev >&2

# Built aside and moved into place when whole, so that an interrupted run starts over.
rm -rf "$work" "$log"
mkdir -p "$work/src"
if [ -n "${package:-}" ]; then
  echo "== apt: Debian's $package source package" >&2
  state=$work/apt
  mkdir -p "$state/lists/partial" "$state/cache/archives/partial" "$state/parts"
  touch "$state/status"
  echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg]" \
    "http://deb.debian.org/debian sid main" >"$state/sources.list"
  # The registry's Release files may be past their Valid-Until date.
  apt_private=(apt-get -qq -o Dir::State::status="$state/status"
    -o Dir::State::Lists="$state/lists" -o Dir::Cache="$state/cache"
    -o Dir::Etc::SourceList="$state/sources.list" -o Dir::Etc::SourceParts="$state/parts"
    -o APT::Sandbox::User=root -o Acquire::Check-Valid-Until=false)
  "${apt_private[@]}" update >&2
  (cd "$state" && "${apt_private[@]}" source --download-only "$package" >&2)
  tarball=$state/$tarball
fi
tar -xf "$tarball" -C "$work/src" --strip-components=1

# No PGO or LTO, which would take several times as long for a speed the tests do not need.
# --enable-shared: the tests' embedding program (tests/helpers/reinitialise.c) links against a
# static libpython too, but the executable then exports none of the C API, so every extension
# module it imports, even math, fails with an undefined symbol; python-config --embed does not
# hand out the -export-dynamic that would help. The rpath finds libpython without
# LD_LIBRARY_PATH. The test modules stay (the tests call _testcapi); pip comes with each virtual
# environment, not the base interpreter.
echo "== CPython $version: configure, make, make install (log: $log)" >&2
start=$SECONDS
(
  cd "$work/src"
  ./configure "${gil[@]}" --prefix="$prefix" --enable-shared \
    LDFLAGS="-Wl,-rpath,$prefix/lib" --without-ensurepip
  make -j"$(nproc)" 9>&-
  # TEST_MODULES=no skips installing and byte-compiling the stdlib's own tests (Lib/test and
  # the like): two thirds of the installation's time and 150 MB. --disable-test-modules would
  # also leave out _testcapi. The files embed the prefix: installed for the final path, aside.
  make install TEST_MODULES=no DESTDIR="$work/root"
) >"$log" 2>&1 || { tail -n 30 "$log" >&2; exit 1; }
echo "== CPython $version built in $((SECONDS - start)) s" >&2

rm -rf "$prefix"
mv "$work/root$prefix" "$prefix"
if ! check >&2; then
  echo "build-cpython.sh: the new $prefix/bin/python$version fails its checks" >&2
  rm -rf "$prefix"
  exit 1
fi
# Kept for what configure found and make left out ("optional modules were not found").
mv "$log" "$prefix/build.log"
rm -rf "$work"
echo "$prefix"
