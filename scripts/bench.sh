#!/usr/bin/env bash
# Builds the benchmarks in release mode and prints their figures.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-bench"
bash "$root/scripts/setup.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" --target kestrel-bench kestrel-bench-gui kestrel-bench-gps kestrel-bench-map kestrel-bench-bounds kestrel-bench-watch kestrel-bench-export kestrel-bench-batchrun
"$build/bench/kestrel-bench" --benchmark_counters_tabular=true "$@"
"$build/bench/kestrel-bench-gui" --benchmark_counters_tabular=true "$@"
"$build/bench/kestrel-bench-gps" --benchmark_counters_tabular=true "$@"
"$build/bench/kestrel-bench-bounds" --benchmark_counters_tabular=true "$@"
"$build/bench/kestrel-bench-watch" --benchmark_counters_tabular=true "$@"
"$build/bench/kestrel-bench-export" --benchmark_counters_tabular=true "$@"
"$build/bench/kestrel-bench-batchrun" --benchmark_counters_tabular=true "$@"
# Script calls delivered to the map page offscreen; the web engine will not start as root with
# its sandbox on.
[ "$(id -u)" -ne 0 ] || export QTWEBENGINE_DISABLE_SANDBOX=1
QT_QPA_PLATFORM=offscreen "$build/bench/kestrel-bench-map"
