# Release builds with zig (pinned in tools/release-requirements.txt): clang with libc++ and
# libc++abi linked statically, for the target that PLINX_ZIG_TARGET names:
#   x86_64-linux-gnu.2.17, aarch64-linux-gnu.2.17  any Linux of that architecture with that
#                                                  glibc or newer;
#   x86_64-windows-gnu                             64-bit Windows, against the UCRT that
#                                                  python.org's CPython uses.
# tools/build-wheels.sh and tools/build-windows-wheels.sh set the environment: PLINX_ZIG (the
# executable), PLINX_ZIG_TARGET, and for Linux PLINX_ZIG_INCLUDE, a folder with OpenSSL's
# headers and nothing of the host's C library, and PLINX_ZIG_UNWINDER (below).
# PLINX_CROSS_EMULATOR, when set, runs what is built for another system (wine for Windows),
# as the engine's tests must be run.
set(CMAKE_C_COMPILER ${CMAKE_CURRENT_LIST_DIR}/cc)
set(CMAKE_CXX_COMPILER ${CMAKE_CURRENT_LIST_DIR}/c++)
set(CMAKE_AR ${CMAKE_CURRENT_LIST_DIR}/ar CACHE FILEPATH "zig ar")
set(CMAKE_RANLIB ${CMAKE_CURRENT_LIST_DIR}/ranlib CACHE FILEPATH "zig ranlib")
if(DEFINED ENV{PLINX_CROSS_EMULATOR})
  set(CMAKE_CROSSCOMPILING_EMULATOR $ENV{PLINX_CROSS_EMULATOR})
endif()

string(REGEX MATCH "^[^-]+" plinx_zig_processor "$ENV{PLINX_ZIG_TARGET}")
if("$ENV{PLINX_ZIG_TARGET}" MATCHES "-windows")
  set(CMAKE_SYSTEM_NAME Windows)
  set(CMAKE_SYSTEM_PROCESSOR AMD64)
  # Stripped as it is linked; C++ exceptions unwind with Windows' own tables (SEH).
  set(CMAKE_MODULE_LINKER_FLAGS_INIT "-s")
  return()
endif()

# Searched after zig's own headers, for OpenSSL's and for the ones Debian's Python headers
# reach through the multiarch path.
set(CMAKE_C_FLAGS_INIT "-idirafter $ENV{PLINX_ZIG_INCLUDE}")
set(CMAKE_CXX_FLAGS_INIT "-idirafter $ENV{PLINX_ZIG_INCLUDE}")
# Stripped as it is linked: the strip that `cmake --install --strip` would run next may know
# only this machine's architecture, and a strip that fails there goes unnoticed.
# Unwinding goes through the system's unwinder, libgcc_s (PLINX_ZIG_UNWINDER, the target's
# libgcc_s.so.1), rather than the LLVM libunwind that zig links in by default: glibc ends a
# thread by unwinding it with libgcc_s (pthread_exit, as CPython 3.9 to 3.13 end a daemon
# thread at exit), and libc++abi's personality routine, which runs for every C++ frame on the
# way, must read that unwinder's frames; given LLVM libunwind's functions it crashes.
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-s $ENV{PLINX_ZIG_UNWINDER}")
# Another architecture than this machine's makes a cross build, which CMake must know of.
if(NOT plinx_zig_processor STREQUAL CMAKE_HOST_SYSTEM_PROCESSOR)
  set(CMAKE_SYSTEM_NAME Linux)
  set(CMAKE_SYSTEM_PROCESSOR ${plinx_zig_processor})
endif()
