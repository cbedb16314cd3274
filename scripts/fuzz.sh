#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) and runs each for a bounded time on its
# seed corpus. Usage: scripts/fuzz.sh [SECONDS_PER_TARGET (60)] [BUILD_DIR (build-fuzz)]
# New inputs go to BUILD_DIR/corpus/<target>, crashes to BUILD_DIR/crashes/; the committed seeds
# in fuzz/corpus are only read. Exits non-zero when any target finds a fault.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
build="${2:-$root/build-fuzz}"
targets=(image_loader image_builder device_protocol answer_collector)

cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTOLVANE_FUZZ=ON -DTOLVANE_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${targets[@]/#/fuzz_}"

mkdir -p "$build/crashes" "$build/logs"
# The targets share nothing but the build, so they run side by side, each for its whole time on
# a core of its own; their logs are printed in order once all have ended.
pids=()
for target in "${targets[@]}"; do
  mkdir -p "$build/corpus/$target"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$build/fuzz/fuzz_$target" "$build/corpus/$target" "$root/fuzz/corpus/$target" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=40000 -print_final_stats=1 \
    -artifact_prefix="$build/crashes/${target}-" >"$build/logs/$target.log" 2>&1 &
  pids+=($!)
done
status=0
for i in "${!targets[@]}"; do
  target="${targets[$i]}"
  if wait "${pids[$i]}"; then
    echo "== fuzz_$target: ${seconds} s, no fault"
    grep -E '^stat::' "$build/logs/$target.log" || true
  else
    echo "== fuzz_$target: FAULT (status $?); its log:"
    cat "$build/logs/$target.log"
    status=1
  fi
done
exit "$status"
