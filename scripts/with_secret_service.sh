#!/usr/bin/env bash
# Runs a command inside a private D-Bus session that has an unlocked Secret Service of its own
# (gnome-keyring with a throw-away keyring), and stops the bus and the daemon afterwards.
# With HALVEX_TEST_SECRET_SERVICE=none the session has no Secret Service at all, and none can be
# started on it, as on a desktop without a keyring: the credential store then refuses every write.
set -euo pipefail

keyring_home=$(mktemp -d "${TMPDIR:-/tmp}/halvex-keyring.XXXXXX")
mkdir -p "$keyring_home/data" "$keyring_home/config" "$keyring_home/run"
chmod 700 "$keyring_home/run"

no_secret_service=false
[ "${HALVEX_TEST_SECRET_SERVICE:-}" = none ] && no_secret_service=true
unset HALVEX_TEST_SECRET_SERVICE

# The session bus of our own (dbus-run-session would end its bus without waiting for it). Without a
# Secret Service the bus knows no service files, so nothing is started on demand either.
bus_config=(--session)
if $no_secret_service; then
    cat >"$keyring_home/bus.conf" <<'CONF'
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
    bus_config=(--config-file="$keyring_home/bus.conf")
fi
dbus-daemon "${bus_config[@]}" --nofork --nopidfile --print-address=3 3>"$keyring_home/bus" >/dev/null 2>&1 &
bus=$!
for _ in $(seq 100); do
    [ -s "$keyring_home/bus" ] && break
    sleep 0.05
done
DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$keyring_home/bus")
export DBUS_SESSION_BUS_ADDRESS

# Every helper is ended and waited for before this script returns.
daemon=
stop_daemon() {
    if [ -n "$daemon" ]; then
        kill "$daemon" 2>/dev/null || true
        wait "$daemon" 2>/dev/null || true
    fi
    kill "$bus" 2>/dev/null || true
    wait "$bus" 2>/dev/null || true
    rm -rf "$keyring_home"
}
trap stop_daemon EXIT

if ! $no_secret_service; then
    # The daemon itself is the background job (not a pipeline around it), so it is the one ended above.
    printf 'halvex-test' >"$keyring_home/password"
    HOME="$keyring_home" XDG_DATA_HOME="$keyring_home/data" XDG_CONFIG_HOME="$keyring_home/config" \
        XDG_RUNTIME_DIR="$keyring_home/run" \
        gnome-keyring-daemon --foreground --unlock --components=secrets <"$keyring_home/password" >/dev/null 2>&1 &
    daemon=$!

    for _ in $(seq 100); do
        if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
            org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'; then
            break
        fi
        sleep 0.1
    done
fi

status=0
"$@" || status=$?
exit $status
