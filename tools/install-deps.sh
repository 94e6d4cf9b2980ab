#!/usr/bin/env bash
# Installs the Debian packages that building and testing the project needs: what building
# needs (tools/install-build-deps.sh) and the test tools. Quick when they are present
# already: apt is consulted only for what is missing.
set -euo pipefail

exec bash "$(dirname "$0")/install-build-deps.sh" make gcc binutils libc6-dev libgtest-dev \
  libbenchmark-dev valgrind clang libclang-rt-dev debootstrap pkgconf
