#!/usr/bin/env bash
# Installs the Debian packages that building and testing the project needs: what building
# needs (tools/install-build-deps.sh), the test tools, and the headers of the extension
# modules that tools/build-cpython.sh builds CPython with, and wine for the Windows
# CPython of tools/wine-python.sh. Quick when they are present already: apt is consulted only
# for what is missing.
set -euo pipefail

exec bash "$(dirname "$0")/install-build-deps.sh" make gcc binutils libc6-dev libgtest-dev \
  libbenchmark-dev valgrind clang libclang-rt-dev debootstrap pkgconf libffi-dev zlib1g-dev \
  libbz2-dev liblzma-dev xz-utils debian-archive-keyring wine wine64
