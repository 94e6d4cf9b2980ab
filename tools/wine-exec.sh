#!/bin/sh
# wine-exec.sh PROGRAM ARG...: runs a Windows program under wine, as tools/wine-python.sh does;
# for CMake, which takes one program as the emulator of what it cross-builds.
exec bash "$(dirname "$0")/wine-python.sh" exec "$@"
