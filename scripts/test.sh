#!/usr/bin/env bash
# Builds and runs every test four times: x86_64, i386, x86_64 under
# AddressSanitizer and UndefinedBehaviorSanitizer, and 32-bit Windows
# (cross-compiled with MinGW-w64, run under wine); then runs every fuzz
# target (built with clang) for a few seconds. ctest runs each test case in
# a process of its own and each test program once more whole (the tests
# <program>.whole), so that state one case leaves behind shows.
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

bash scripts/build.sh win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake
echo "== tests: win32 (under wine)"
# A wine prefix of its own under a temporary folder, with the tests' game
# directories beside it. The wine server is started before the tests and
# stopped after them, or ctest would wait for it.
wine_tmp=$(mktemp -d /tmp/kvwine.XXXXXX)
export WINEPREFIX="$wine_tmp/prefix" WINEDEBUG=-all KV_TEST_TMPDIR="$wine_tmp/work"
mkdir -p "$WINEPREFIX" "$KV_TEST_TMPDIR"
trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$wine_tmp"' EXIT
wineserver -p
wineboot -i >/dev/null 2>&1
(cd build/win32 && ctest -j "$(nproc)" --output-on-failure --timeout 120)

echo "== fuzz: a short run of every target"
bash scripts/fuzz.sh 5 4
