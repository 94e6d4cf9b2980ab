#!/usr/bin/env bash
# try-install.sh [COMMAND]: tries the project as a new user would, as root in a plain Debian 12
# (debootstrap --variant=minbase: no Python, no compiler, no pyenv), in a copy of the
# checkout with its git history: README.md's install-and-draw command, and then, as a
# contributor goes on, the test command's legs that need nothing but this system (the
# linters, the engine's GoogleTest suite and the Python suite on Debian's CPython 3.11), after
# installing the few packages they need beyond building (git, make, GoogleTest, and node for
# pyright). With COMMAND, that alone, in the project's directory. The plain root is made once
# and kept in PLINX_ROOTS/plain-bookworm (PLINX_ROOTS defaults to ~/.cache/pure_plinx); every
# run works on a fresh copy of it, thrown away afterwards, so that nothing one run installs is
# there for the next. Needs root: debootstrap, chroot and mount.
set -euo pipefail
cd "$(dirname "$0")/.."

roots=${PLINX_ROOTS:-${XDG_CACHE_HOME:-$HOME/.cache}/pure_plinx}
plain=$roots/plain-bookworm
if [ "$(id -u)" -ne 0 ]; then
  echo "try-install.sh: needs root (debootstrap, chroot, mount)" >&2
  exit 1
fi
install=$(grep -m 1 '^bash tools/install-build-deps.sh' README.md) ||
  { echo "try-install.sh: no install command in README.md" >&2; exit 1; }
host_legs="bash tools/install-build-deps.sh git make libgtest-dev nodejs &&
  bash tools/run-linters.sh && bash tools/run-core-tests.sh && bash tools/test-pythons.sh"
command=${1:-$install && $host_legs}

# Made by one run at a time; another waits for it.
mkdir -p "$roots"
exec 9>"$plain.lock"
flock 9

if [ ! -d "$plain" ]; then
  echo "== debootstrap: a plain Debian 12 into $plain"
  rm -rf "$plain.partial"
  mkdir -p "$roots"
  debootstrap --variant=minbase bookworm "$plain.partial" >"$plain.partial.log" 2>&1 ||
    { tail -n 30 "$plain.partial.log" >&2; exit 1; }
  mv "$plain.partial" "$plain"
  rm -f "$plain.partial.log"
fi
exec 9>&-

scratch=$(mktemp -d /var/tmp/plinx-plain.XXXXXX)
cleanup() {
  umount -R "$scratch/proc" "$scratch/dev" 2>/dev/null || umount -lR "$scratch/dev" || true
  rm -rf --one-file-system "$scratch"
}
trap cleanup EXIT
cp -a "$plain/." "$scratch/"
mount -t proc proc "$scratch/proc"
mount --rbind /dev "$scratch/dev"
mount --make-rslave "$scratch/dev"
# What this network needs rather than what the project does: a resolver, Release files that
# may be past their Valid-Until date, and the certificate authorities this machine trusts,
# for pip.
cp /etc/resolv.conf "$scratch/etc/resolv.conf"
echo 'Acquire::Check-Valid-Until "false";' >"$scratch/etc/apt/apt.conf.d/99plinx-snapshot"
cp /etc/ssl/certs/ca-certificates.crt "$scratch/root/network-ca.crt"

mkdir -p "$scratch/root/pure_plinx"
{ git ls-files -z --cached --others --exclude-standard; printf '.git\0'; } |
  while IFS= read -r -d '' file; do [ -e "$file" ] && printf '%s\0' "$file"; done |
  tar --null -T - -cf - | tar -xf - -C "$scratch/root/pure_plinx"

echo "== in a plain Debian 12, as root: $command"
chroot "$scratch" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  HOME=/root LANG=C.UTF-8 PIP_CERT=/root/network-ca.crt \
  bash -c 'cd /root/pure_plinx && eval "$1"' - "$command"
