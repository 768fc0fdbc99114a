#!/usr/bin/env bash
# Installs what the build needs on a Debian machine, only if something is missing:
# the Linux toolchain, and for the Windows build the MinGW-w64 cross compiler,
# wine (32-bit, from the i386 architecture) and python3-pefile.
set -euo pipefail
packages=(cmake g++ g++-multilib googletest libgtest-dev libbenchmark-dev binutils
          g++-mingw-w64-i686 wine wine32:i386 python3-pefile clang libfuzzer-14-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  # wine32 comes from the i386 architecture.
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $sudo_cmd dpkg --add-architecture i386
  fi
  $sudo_cmd apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y "${missing[@]}"
fi
