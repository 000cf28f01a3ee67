#!/usr/bin/env bash
# Runs a test program as a native Wayland client of a headless weston, and fails it on a crash or
# on any message from the window-system layer in its output.
#   run-under-weston.sh PROGRAM [ARGS...]
# Exits 77 (skipped) when weston is not installed.
set -uo pipefail
program=${1:?usage: run-under-weston.sh PROGRAM [ARGS...]}
shift

if ! command -v weston >/dev/null; then
    echo "SKIP: weston is not installed (apt-get install weston qt6-wayland)"
    exit 77
fi

# A private runtime folder (mktemp makes it 0700): the compositor's socket and the console's
# single-instance socket live there, apart from any other session on the machine.
runtime=$(mktemp -d)
weston_pid=
cleanup() {
    [ -n "$weston_pid" ] && kill "$weston_pid" 2>/dev/null && wait "$weston_pid" 2>/dev/null
    rm -rf "$runtime"
}
trap cleanup EXIT

export XDG_RUNTIME_DIR=$runtime
weston --backend=headless-backend.so --socket=wl-test --width=1600 --height=1000 \
    --idle-time=0 --log="$runtime/weston.log" >/dev/null 2>&1 &
weston_pid=$!
# Generous: only a compositor that never comes up ends the wait.
for _ in $(seq 1 600); do
    [ -S "$runtime/wl-test" ] && break
    kill -0 "$weston_pid" 2>/dev/null || break
    sleep 0.1
done
if [ ! -S "$runtime/wl-test" ]; then
    echo "FAIL: weston did not start"
    cat "$runtime/weston.log" 2>/dev/null
    exit 1
fi

# The headless compositor has no seat, and Qt's text-input context reads the missing seat on every
# key the test types; the compose context, as under X11, needs none.
output="$runtime/output.txt"
WAYLAND_DISPLAY=wl-test QT_QPA_PLATFORM=wayland QT_IM_MODULE=compose "$program" "$@" >"$output" 2>&1
status=$?
cat "$output"
if [ $status -ne 0 ]; then
    echo "FAIL: $(basename "$program") ended with status $status"
    exit 1
fi
# Without QtTest's result lines and the test's own name in front of each message (both name the
# test, not the platform), everything left counts, including what the Wayland client library
# prints past Qt.
name=$(basename "$program")
platform=$(grep -vE '^(PASS|SKIP|XFAIL|XPASS|Totals|Config|\*{9})' "$output" |
           sed -E 's/^[A-Z!]+ *: [A-Za-z_]+::[A-Za-z_]+\([^)]*\) //' | sed "s/$name/PROGRAM/g" |
           grep -E 'qt\.qpa|[Ww]ayland|wl_[a-z]' || true)
if [ -n "$platform" ]; then
    echo "FAIL: messages from the window-system layer:"
    echo "$platform"
    exit 1
fi
