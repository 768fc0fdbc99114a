#!/usr/bin/env bash
# fuzz.sh [SECONDS] [JOBS]: builds the fuzz targets with clang (build/fuzz)
# and runs each for SECONDS (default 600), JOBS at a time (default 4), from
# its seed corpus in tests/fuzz/corpus; new inputs go to build/fuzz/corpus.
# Prints executions and findings per target; exits non-zero on a finding.
# KV_FUZZ_BUILD names another build folder, for a long run beside the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
jobs=${2:-4}
build=${KV_FUZZ_BUILD:-build/fuzz}
bash scripts/setup.sh
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:halt_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
CC=clang CXX=clang++ cmake -S . -B "$build" -DKV_ARCH=x86_64 -DKV_SANITIZE=ON -DKV_FUZZ=ON >/dev/null
cmake --build "$build" -j 8 --target kv_fuzz_targets >/dev/null
targets=(ini korv trace log)
out="$build/runs"
mkdir -p "$out"
run() {
  local t=$1
  mkdir -p "$build/corpus/$t" "$out/$t.findings"
  (cd "$out/$t.findings" &&
    "$OLDPWD/$build/tests/fuzz/kv_fuzz_$t" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 \
      -print_final_stats=1 "$OLDPWD/$build/corpus/$t" "$OLDPWD/tests/fuzz/corpus/$t") >"$out/$t.log" 2>&1 || true
}
running=0
for t in "${targets[@]}"; do
  rm -f "$out/$t.findings"/crash-* "$out/$t.findings"/leak-* "$out/$t.findings"/timeout-* "$out/$t.findings"/oom-*
  run "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then wait -n; running=$((running - 1)); fi
done
wait
failed=0
printf '%-6s %14s %10s  %s\n' target executions exec/s findings
for t in "${targets[@]}"; do
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out/$t.log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$out/$t.log" | tail -1)
  found=$(find "$out/$t.findings" -type f | wc -l)
  [ -n "$execs" ] || found=$((found + 1))  # it stopped before its statistics
  printf '%-6s %14s %10s  %s\n' "$t" "${execs:-?}" "${rate:-?}" "$found"
  if [ "$found" -gt 0 ]; then
    failed=1
    find "$out/$t.findings" -type f -printf '       %p\n'
    echo "       see $out/$t.log"
  fi
done
exit $failed
