#!/usr/bin/env bash
# Runs the whole suite, warnings as errors throughout, leg by leg (docs/testing.md says more of
# each), and ends with the time each took:
#    1. the formatters and linters (ruff, clang-format, clang-tidy), which change nothing;
#    2. the engine's GoogleTest suite;
#    3. the Python suite, in development mode, against the module as pip installs it, on
#       every CPython from 3.9 to 3.15 found on this machine;
#    4. the same on the free-threaded CPython 3.13t and 3.14t, built here once
#       (tools/build-cpython.sh);
#    5. both suites on a current Debian (unstable) with CPython 3.14, 3.15 and 3.14's debug
#       build, in a debootstrap root;
#    6. both suites on aarch64, in an arm64 Debian 12 root under qemu-user, with its CPython
#       3.11;
#    7. README.md's install-and-draw command, and the linters, the engine's suite and the
#       Python suite, in a plain Debian 12 with nothing installed;
#    8. the release: the sdist and the wheels (manylinux for x86_64 and aarch64, free-threaded,
#       Windows) in dist/, each checked, installed where an interpreter for it is at hand, and
#       the C++ package installed and used;
#    9. Windows under wine: the engine's suite, and the Python suite against the release's
#       wheel on python.org's CPython 3.9 and 3.13;
#   10. both suites again with AddressSanitizer and UndefinedBehaviorSanitizer, and the
#       engine's with ThreadSanitizer;
#   11. a valgrind memcheck session of the module;
#   12. the engine's fuzzers, FUZZ_SECONDS (30 by default) each.
set -euo pipefail
cd "$(dirname "$0")/.."

started=$SECONDS
bash tools/install-deps.sh

times=()
leg() {
  local title=$1 began=$SECONDS
  shift
  echo "== leg $((${#times[@]} + 1)): $title"
  local status=0
  "$@" || status=$?
  if [ "$status" -ne 0 ]; then
    echo "== leg $((${#times[@]} + 1)) failed (exit $status): $title" >&2
    exit "$status"
  fi
  times+=("$(printf '%2d. %-60s %3d min %02d s' "$((${#times[@]} + 1))" "$title" \
    $(((SECONDS - began) / 60)) $(((SECONDS - began) % 60)))")
}

leg "linters" bash tools/run-linters.sh
leg "engine's GoogleTest suite" bash tools/run-core-tests.sh
leg "Python suite, CPython 3.9 to 3.15 found here" bash tools/test-pythons.sh
leg "Python suite, free-threaded CPython 3.13t and 3.14t" bash tools/test-pythons.sh 3.13t 3.14t
leg "Debian unstable: CPython 3.14, 3.15, 3.14d" bash tools/test-debian.sh unstable 3.14 3.15 3.14d
leg "aarch64 under qemu-user: CPython 3.11" bash tools/test-debian.sh arm64 3.11
leg "a plain Debian 12: README's install command and the host legs" bash tools/try-install.sh
leg "release" bash tools/build-release.sh
leg "Windows under wine: CPython 3.9 and 3.13" bash tools/test-windows.sh
leg "sanitizers" bash tools/run-sanitizers.sh
leg "valgrind memcheck" bash tools/run-memcheck.sh
leg "fuzzers" bash tools/run-fuzzers.sh "${FUZZ_SECONDS:-30}"
printf '%s\n' "${times[@]}"
echo "== all passed in $(((SECONDS - started) / 60)) min $(((SECONDS - started) % 60)) s"
