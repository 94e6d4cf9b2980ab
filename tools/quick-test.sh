#!/usr/bin/env bash
# quick-test.sh [VERSION] [PYTEST ARGUMENT...]: the inner loop for the module. Rebuilds it
# incrementally in build/<wheel tag> (only what changed is recompiled), reinstalls it into
# .venv-VERSION (by default make-venv.sh's pick: pyenv's 3.9, or the newest CPython on the
# PATH) without build isolation or dependency checks, and runs
# pytest in development mode with the given arguments, for example
#   bash tools/quick-test.sh 3.13 -x -k destiny
# The test requirements are installed only when the virtual environment has no pytest yet.
set -euo pipefail
cd "$(dirname "$0")/.."

version=
if [[ ${1:-} =~ ^3\.[0-9]+[dt]?$ ]]; then
  version=$1
  shift
fi
venv=$(bash tools/make-venv.sh $version)
pip=("$venv/bin/python" -m pip install --quiet --disable-pip-version-check)

"$venv/bin/python" -c "import pytest" 2>/dev/null || "${pip[@]}" --only-binary=:all: -r tests/requirements.txt
"$venv/bin/python" -c "import scikit_build_core" 2>/dev/null || "${pip[@]}" scikit-build-core
"${pip[@]}" --no-deps --no-build-isolation . --config-settings=build-dir="build/{wheel_tag}" \
  --config-settings=cmake.define.PLINX_WARNINGS_AS_ERRORS=ON
"$venv/bin/python" -X dev -m pytest "$@"
