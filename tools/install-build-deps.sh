#!/usr/bin/env bash
# install-build-deps.sh [PACKAGE...]: installs, on Debian or Ubuntu, what building the module
# needs and nothing more: a C++20 compiler, CMake, OpenSSL's libcrypto headers, and, unless
# pyenv has CPython 3.9, the system's CPython with its venv module and headers
# (tools/make-venv.sh picks the same interpreter); then any PACKAGE given, as
# tools/install-deps.sh gives what the tests need. Needs root or sudo; quick when everything
# is present already, since apt is consulted only for what is missing.
set -euo pipefail

packages=(g++ cmake libssl-dev "$@")
pyenv_root=$(pyenv root 2>/dev/null || echo "${PYENV_ROOT:-$HOME/.pyenv}")
if ! ls "$pyenv_root"/versions/3.9.*/bin/python3.9 >/dev/null 2>&1; then
  packages+=(python3 python3-venv python3-dev)
fi

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
    missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
export DEBIAN_FRONTEND=noninteractive
# Another apt at work (an upgrade, or a second test run installing the same) is waited for,
# up to ten minutes, rather than failing at once.
wait=(-o DPkg::Lock::Timeout=600)
"${as_root[@]}" apt-get "${wait[@]}" update -qq
"${as_root[@]}" apt-get "${wait[@]}" install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
