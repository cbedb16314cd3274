#!/usr/bin/env bash
# Times uploads of 1 MiB SRAM and QSPI images to dovrik-sim at 230400 and 921600 baud and
# unpaced, against the line-rate floor, with tolvane's CPU time and peak memory.
# Usage: bench/upload/run.sh [BUILD_DIR] [--quick]   (about two minutes; --quick: 128 KiB images)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$root/build-bench"
if [[ $# -gt 0 && "$1" != --* ]]; then
  build="$1"
  shift
fi
"$root/scripts/setup-debian.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVANE_BENCH=ON >/dev/null
cmake --build "$build" --target tolvane_bench_upload -j"$(nproc)"
exec "$build/bench/upload/tolvane_bench_upload" "$@"
