#!/usr/bin/env bash
# Installs what the build needs on a Debian machine, only if something is missing.
set -euo pipefail
packages=(cmake g++ g++-multilib googletest libgtest-dev libbenchmark-dev binutils clang libfuzzer-14-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  $sudo_cmd apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y "${missing[@]}"
fi
