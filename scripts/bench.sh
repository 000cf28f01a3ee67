#!/usr/bin/env bash
# Builds the benchmarks in release mode and prints their figures.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-bench"
bash "$root/scripts/setup.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" --target kestrel-bench kestrel-bench-gui kestrel-bench-gps
"$build/bench/kestrel-bench" --benchmark_counters_tabular=true "$@"
"$build/bench/kestrel-bench-gui" --benchmark_counters_tabular=true "$@"
"$build/bench/kestrel-bench-gps" --benchmark_counters_tabular=true "$@"
