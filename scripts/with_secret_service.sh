#!/usr/bin/env bash
# Runs a command inside a private D-Bus session that has an unlocked Secret Service of its own
# (gnome-keyring with a throw-away keyring), and stops the daemon afterwards.
set -euo pipefail

if [ "${1:-}" != "--inside-session" ]; then
    exec dbus-run-session -- "$0" --inside-session "$@"
fi
shift

keyring_home=$(mktemp -d "${TMPDIR:-/tmp}/halvex-keyring.XXXXXX")
mkdir -p "$keyring_home/data" "$keyring_home/config" "$keyring_home/run"
chmod 700 "$keyring_home/run"

( printf 'halvex-test' | HOME="$keyring_home" XDG_DATA_HOME="$keyring_home/data" \
    XDG_CONFIG_HOME="$keyring_home/config" XDG_RUNTIME_DIR="$keyring_home/run" \
    exec gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 ) &
daemon=$!

stop_daemon() {
    kill "$daemon" 2>/dev/null || true
    wait "$daemon" 2>/dev/null || true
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
