#!/usr/bin/env bash
# Builds and runs every test three times: x86_64, i386, and x86_64 under
# AddressSanitizer and UndefinedBehaviorSanitizer; then runs every fuzz
# target (built with clang) for a few seconds.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:halt_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
for config in "x86_64:-DKV_ARCH=x86_64" "i386:-DKV_ARCH=i386" "asan:-DKV_ARCH=x86_64 -DKV_SANITIZE=ON"; do
  name=${config%%:*}
  # shellcheck disable=SC2086
  bash scripts/build.sh "$name" ${config#*:}
  echo "== tests: $name"
  (cd "build/$name" && ctest -j "$(nproc)" --output-on-failure --timeout 120)
done
echo "== fuzz: a short run of every target"
bash scripts/fuzz.sh 5 4
