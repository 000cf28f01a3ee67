#!/usr/bin/env bash
# Start-up of the console against an empty frameless 1440 x 850 Qt window, side by side in one
# run under one virtual display: the time from starting the program until its window is mapped,
# and the resident memory of its processes a moment later. Prints the medians and both ratios,
# and the same window with one line of text, the least any window with words in it pays, and that
# window with a see-through background as the console's, the least a window of this look pays.
#   scripts/bench-start.sh [rounds]      (default 9)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${KESTREL_BENCH_BUILD_DIR:-$root/build-bench}"
rounds="${1:-9}"

if [ -z "${KESTREL_BENCH_NO_BUILD:-}" ]; then
    bash "$root/scripts/setup.sh"
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$build" -j"$(nproc)" --target Kestrel kestrel-sim kestrel-empty-window kestrel-window-start
fi

if [ -z "${KESTREL_BENCH_INNER:-}" ]; then
    # One display and one session bus for every run, as on a desktop.
    export KESTREL_BENCH_INNER=1 KESTREL_BENCH_NO_BUILD=1 KESTREL_BENCH_BUILD_DIR="$build"
    export HOME="$(mktemp -d)"
    exec xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- bash "$0" "$rounds"
fi

sim_out=$(mktemp)
"$build/sim/kestrel-sim" --port 0 >"$sim_out" &
sim_pid=$!
trap 'kill "$sim_pid" 2>/dev/null; rm -f "$sim_out"' EXIT
for _ in $(seq 100); do
    [ -s "$sim_out" ] && break
    sleep 0.1
done
origin=$(sed -n '1s/^listening on //p' "$sim_out")

measure() { # label, program and arguments; appends "start_ms rss_kb" to the label's file
    local label=$1 line
    shift
    for _ in 1 2 3; do
        if line=$("$build/bench/kestrel-window-start" 1440 850 1500 "$@" 2>/dev/null); then
            echo "$line" | sed -E 's/start_ms=([0-9.]+) rss_kb=([0-9]+)/\1 \2/' >>"$tmp/$label"
            return
        fi
    done
    echo "no window from $1" >&2
    exit 1
}

tmp=$(mktemp -d)
# A first run of each warms the file cache; it is not counted.
"$build/bench/kestrel-window-start" 1440 850 200 "$build/bench/kestrel-empty-window" >/dev/null 2>&1 || true
"$build/bench/kestrel-window-start" 1440 850 200 "$build/host/Kestrel" --service "$origin" >/dev/null 2>&1 || true
for _ in $(seq "$rounds"); do
    measure empty "$build/bench/kestrel-empty-window"
    measure text "$build/bench/kestrel-empty-window" --text
    measure look "$build/bench/kestrel-empty-window" --text --translucent
    measure console "$build/host/Kestrel" --service "$origin"
done

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
empty_ms=$(cut -d' ' -f1 "$tmp/empty" | median)
console_ms=$(cut -d' ' -f1 "$tmp/console" | median)
empty_kb=$(cut -d' ' -f2 "$tmp/empty" | median)
text_ms=$(cut -d' ' -f1 "$tmp/text" | median)
text_kb=$(cut -d' ' -f2 "$tmp/text" | median)
look_ms=$(cut -d' ' -f1 "$tmp/look" | median)
look_kb=$(cut -d' ' -f2 "$tmp/look" | median)
console_kb=$(cut -d' ' -f2 "$tmp/console" | median)
rm -rf "$tmp"

awk -v n="$rounds" -v em="$empty_ms" -v cm="$console_ms" -v ek="$empty_kb" -v ck="$console_kb" \
    -v tm="$text_ms" -v tk="$text_kb" -v lm="$look_ms" -v lk="$look_kb" 'BEGIN {
    printf "median of %d runs           window mapped   resident\n", n
    printf "empty Qt window             %8.1f ms   %6.1f MB\n", em, ek / 1024
    printf "the same with one label     %8.1f ms   %6.1f MB\n", tm, tk / 1024
    printf "... and see-through         %8.1f ms   %6.1f MB\n", lm, lk / 1024
    printf "Kestrel (login)             %8.1f ms   %6.1f MB\n", cm, ck / 1024
    printf "Kestrel / empty             %8.2fx     %6.2fx    (goal: 1.25x, 1.5x)\n", cm / em, ck / ek
    printf "one label / empty           %8.2fx     %6.2fx\n", tm / em, tk / ek
    printf "Kestrel / one label         %8.2fx     %6.2fx\n", cm / tm, ck / tk
    printf "Kestrel / see-through label %8.2fx     %6.2fx\n", cm / lm, ck / lk
}'
