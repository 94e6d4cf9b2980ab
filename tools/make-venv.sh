#!/usr/bin/env bash
# make-venv.sh [VERSION]: creates (once) the virtual environment .venv-VERSION for CPython
# VERSION and prints its path. The interpreter is taken from pyenv's versions when present
# (the newest patch release), otherwise from pythonVERSION on the PATH; a free-threaded one
# (3.13t, 3.14t) from where tools/build-cpython.sh built it. Without VERSION: CPython
# 3.9 where pyenv has it, otherwise the newest CPython from 3.9 on that the PATH has.
set -euo pipefail
cd "$(dirname "$0")/.."

version=${1:-}
pyenv_root=$(pyenv root 2>/dev/null || echo "${PYENV_ROOT:-$HOME/.pyenv}")

from_pyenv() {
  ls -d "$pyenv_root"/versions/"$1".*/bin/python"$1" 2>/dev/null | sort -V | tail -n 1 || true
}

if [[ $version == *t ]]; then
  interpreter=${PLINX_ROOTS:-${XDG_CACHE_HOME:-$HOME/.cache}/pure_plinx}/cpython-$version/bin/python$version
  [ -x "$interpreter" ] || interpreter=
elif [ -n "$version" ]; then
  interpreter=$(from_pyenv "$version")
  [ -n "$interpreter" ] || interpreter=$(command -v "python$version" || true)
else
  interpreter=$(from_pyenv 3.9)
  if [ -n "$interpreter" ]; then
    version=3.9
  else
    for minor in 15 14 13 12 11 10 9; do
      interpreter=$(command -v "python3.$minor" || true)
      if [ -n "$interpreter" ]; then
        version=3.$minor
        break
      fi
    done
  fi
fi
if [ -z "$interpreter" ]; then
  echo "make-venv.sh: no CPython ${version:-3.9 or later} found" >&2
  exit 1
fi
venv=.venv-$version
if [ ! -x "$venv/bin/python" ]; then
  "$interpreter" -m venv "$venv" >&2
fi
echo "$PWD/$venv"
