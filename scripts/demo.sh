#!/usr/bin/env bash
# Sets up a Debian 12 machine, builds the console and starts it against the local dispatch
# service with its demo data. Without a display it runs under a virtual one.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${KESTREL_BUILD_DIR:-$root/build-demo}"

bash "$root/scripts/setup.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target Kestrel kestrel-sim

sim_out=$(mktemp)
"$build/sim/kestrel-sim" --port "${KESTREL_SIM_PORT:-0}" >"$sim_out" &
sim_pid=$!
trap 'kill "$sim_pid" 2>/dev/null; rm -f "$sim_out"' EXIT
for _ in $(seq 100); do
    [ "$(wc -l <"$sim_out")" -ge 3 ] && break
    sleep 0.1
done
origin=$(sed -n '1s/^listening on //p' "$sim_out")
[ -n "$origin" ] || { echo "kestrel-sim did not start" >&2; exit 1; }

echo "Local dispatch service: $origin"
echo "Demo account: $(sed -n 2p "$sim_out")   password: $(sed -n 3p "$sim_out")"

# Chromium, behind the map pages, will not start as root with its sandbox on. Only this script
# switches it off, and only for root; the console never does.
if [ "$(id -u)" -eq 0 ]; then
    export QTWEBENGINE_DISABLE_SANDBOX=1
    echo "Running as root: the map pages' web engine runs without its sandbox (QTWEBENGINE_DISABLE_SANDBOX=1)."
fi

run=("$build/host/Kestrel" --service "$origin")
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display: running under Xvfb."
    run=(xvfb-run -a -s "-screen 0 1600x1000x24" "${run[@]}")
fi
"${run[@]}"
