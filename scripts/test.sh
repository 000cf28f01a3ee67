#!/usr/bin/env bash
# Sets up a Debian 12 machine, builds everything and runs every test through CTest.
# Tests need no display or sound card: GUI tests run offscreen, and a private D-Bus session with
# an unlocked keyring gives them a real credential store.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${KESTREL_BUILD_DIR:-$root/build}"

bash "$root/scripts/setup.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug
cmake --build "$build" -j"$(nproc)"

export HOME="$(mktemp -d)"
export QTWEBENGINE_DISABLE_SANDBOX=1
exec dbus-run-session -- sh -c '
    printf %s kestrel-test | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1
    exec ctest --test-dir "$1" --output-on-failure -j"$(nproc)"' sh "$build"
