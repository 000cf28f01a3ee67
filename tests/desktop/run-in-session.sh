#!/usr/bin/env bash
# Runs one desktop test in a D-Bus session of its own with an unlocked keyring: tests that run side
# by side never share an accessibility bus, and a sign-in never meets a keyring's password prompt.
#   run-in-session.sh PROGRAM [ARGS...]
set -euo pipefail
exec dbus-run-session -- sh -c \
    'printf %s kestrel-desktop | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1; exec "$@"' \
    sh "$@"
