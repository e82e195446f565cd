#!/usr/bin/env bash
# Runs a command inside a private D-Bus session that has an unlocked Secret Service of its own
# (gnome-keyring with a throw-away keyring), and stops the bus and the daemon afterwards.
set -euo pipefail

keyring_home=$(mktemp -d "${TMPDIR:-/tmp}/halvex-keyring.XXXXXX")
mkdir -p "$keyring_home/data" "$keyring_home/config" "$keyring_home/run"
chmod 700 "$keyring_home/run"

# The session bus of our own (dbus-run-session would end its bus without waiting for it).
dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$keyring_home/bus" >/dev/null 2>&1 &
bus=$!
for _ in $(seq 100); do
    [ -s "$keyring_home/bus" ] && break
    sleep 0.05
done
DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$keyring_home/bus")
export DBUS_SESSION_BUS_ADDRESS

# The daemon itself is the background job (not a pipeline around it), so it is the one ended below.
printf 'halvex-test' >"$keyring_home/password"
HOME="$keyring_home" XDG_DATA_HOME="$keyring_home/data" XDG_CONFIG_HOME="$keyring_home/config" \
    XDG_RUNTIME_DIR="$keyring_home/run" \
    gnome-keyring-daemon --foreground --unlock --components=secrets <"$keyring_home/password" >/dev/null 2>&1 &
daemon=$!

# Every helper is ended and waited for before this script returns.
stop_daemon() {
    kill "$daemon" 2>/dev/null || true
    wait "$daemon" 2>/dev/null || true
    kill "$bus" 2>/dev/null || true
    wait "$bus" 2>/dev/null || true
    rm -rf "$keyring_home"
}
trap stop_daemon EXIT

for _ in $(seq 100); do
    if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'; then
        break
    fi
    sleep 0.1
done

status=0
"$@" || status=$?
exit $status
