#!/usr/bin/env bash
# Sets up a Debian 12 machine, builds the console and starts it against the local dispatch
# service with its demo data.
#  - Without a desktop session (no session bus), the demo makes one of its own: a D-Bus session
#    with a keyring that is unlocked from the start, so the console remembers the demo account
#    without asking for a keyring password. Everything it starts ends with it.
#  - Without a display it runs on a hidden virtual one with a window manager, and keeps a picture
#    of that screen up to date in a file whose path it prints.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${KESTREL_BUILD_DIR:-$root/build-demo}"

if [ -z "${KESTREL_DEMO_INNER:-}" ]; then
    bash "$root/scripts/setup.sh"
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$build" -j"$(nproc)" --target Kestrel kestrel-sim kestrel-mapview kestrel-playback
    export KESTREL_DEMO_INNER=1
    if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
        export KESTREL_DEMO_OWN_SESSION=1
        exec dbus-run-session -- bash "$0" "$@"
    fi
fi

work=$(mktemp -d)
pids=()
cleanup() {
    local status=$?
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[i]}" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    # The session's own daemons (the keyring, the accessibility bus) outlive their bus unless ended.
    if [ -n "${own_session:-}" ]; then
        for pid in $(pgrep -u "$(id -u)" -f 'gnome-keyring-daemon|at-spi-bus-launcher|at-spi2-registryd' || true); do
            if tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "DBUS_SESSION_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS"; then
                kill "$pid" 2>/dev/null || true
            fi
        done
    fi
    rm -rf "$work"
    exit $status
}
trap cleanup EXIT INT TERM

# Inside the session this script made: a keyring unlocked without a prompt. Its password is the
# demo's own and guards nothing but what the demo remembers.
# Its keyrings live apart from any of the user's own, whose password the demo does not know; the
# runtime folder is the session's own too (private, as a desktop session's is).
if [ -n "${KESTREL_DEMO_OWN_SESSION:-}" ]; then
    own_session=1
    keyrings="${XDG_DATA_HOME:-$HOME/.local/share}/kestrel-demo"
    mkdir -p "$keyrings"
    printf %s kestrel-demo | XDG_DATA_HOME="$keyrings" gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || true
    if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
        export XDG_RUNTIME_DIR="$work/runtime"
        mkdir -m 700 "$XDG_RUNTIME_DIR"
    fi
fi

sim_out="$work/sim.out"
"$build/sim/kestrel-sim" --port "${KESTREL_SIM_PORT:-0}" >"$sim_out" &
pids+=($!)
for _ in $(seq 100); do
    [ "$(wc -l <"$sim_out")" -ge 3 ] && break
    sleep 0.1
done
origin=$(sed -n '1s/^listening on //p' "$sim_out")
[ -n "$origin" ] || { echo "kestrel-sim did not start" >&2; exit 1; }

echo "Local dispatch service: $origin"
echo "Demo account: $(sed -n 2p "$sim_out")   password: $(sed -n 3p "$sim_out")"
[ -n "${own_session:-}" ] &&
    echo "No desktop session: the demo runs in a session of its own, with a keyring that needs no password."

# Chromium, behind the map pages, will not start as root with its sandbox on. Only this script
# switches it off, and only for root; the console never does.
if [ "$(id -u)" -eq 0 ]; then
    export QTWEBENGINE_DISABLE_SANDBOX=1
    echo "Running as root: the map pages' web engine runs without its sandbox (QTWEBENGINE_DISABLE_SANDBOX=1)."
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    # The server picks a free display and writes its number.
    Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 300); do
        [ -s "$work/display" ] && break
        sleep 0.1
    done
    [ -s "$work/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
    export DISPLAY=":$(tr -d '[:space:]' <"$work/display")"
    openbox --sm-disable >"$work/openbox.log" 2>&1 &
    pids+=($!)
    # A window shown before the window manager has taken over the screen would never be mapped.
    for _ in $(seq 300); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
        sleep 0.1
    done
    picture="${TMPDIR:-/tmp}/kestrel-demo-screen.png"
    (while sleep 3; do import -window root "$picture.part.png" 2>/dev/null && mv -f "$picture.part.png" "$picture"; done) &
    pids+=($!)
    echo "No display: the console runs on a hidden virtual display ($DISPLAY)."
    echo "A picture of that screen, renewed every 3 seconds: $picture"
    echo "On a desktop, run this command in its terminal to see and use the console. Ctrl+C ends the demo."
fi

"$build/host/Kestrel" --service "$origin" 2> >(tee "$work/console.err" >&2) &
console=$!
pids+=($console)
wait "$console"
