#!/usr/bin/env bash
# test-pythons.sh [VERSION ...]: for each CPython version (by default every one from 3.9 to
# 3.15 that is installed; "3.14d" names a debug build, "3.13t" and "3.14t" the free-threaded
# ones, which tools/build-cpython.sh builds here on first use), pip-installs the module
# into .venv-VERSION with warnings as errors and runs the whole Python suite against it in
# development mode, which adds the allocators' debug hooks and the interpreter's runtime
# checks. Fails if any version fails or none is found.
set -euo pipefail
cd "$(dirname "$0")/.."

versions=("$@")
[ ${#versions[@]} -gt 0 ] || versions=(3.9 3.10 3.11 3.12 3.13 3.14 3.15)

pip_install() {
  "$1/bin/python" -m pip install --quiet --disable-pip-version-check "${@:2}"
}

tested=()
for version in "${versions[@]}"; do
  if [[ $version == *t ]]; then
    built=0
    bash tools/build-cpython.sh "$version" >/dev/null || built=$?
    if [ "$built" -eq 3 ]; then
      echo "test-pythons.sh: CPython $version left out: its sources are not on this machine" >&2
      continue
    fi
    [ "$built" -eq 0 ] || exit "$built"
  fi
  if ! venv=$(bash tools/make-venv.sh "$version" 2>/dev/null); then
    echo "test-pythons.sh: CPython $version not found, skipped" >&2
    continue
  fi
  echo "== CPython $version"
  # Wheels only: where the newest release of a tool has none for this interpreter (a
  # free-threaded one, say), an older one that has serves, rather than a build that needs
  # what this machine cannot fetch (Rust crates).
  pip_install "$venv" --only-binary=:all: -r tests/requirements.txt
  # A build folder of its own per interpreter, kept for the next run to build on; a plain
  # `pip install .` builds in a temporary one.
  pip_install "$venv" . --config-settings=build-dir="build/{wheel_tag}" \
    --config-settings=cmake.define.PLINX_WARNINGS_AS_ERRORS=ON
  "$venv/bin/python" -X dev -m pytest
  tested+=("$version")
done

if [ ${#tested[@]} -eq 0 ]; then
  echo "test-pythons.sh: no CPython found among ${versions[*]}" >&2
  exit 1
fi
echo "== Python suite passed on CPython ${tested[*]}"
