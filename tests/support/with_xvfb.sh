#!/bin/sh
# Runs a command on a private Xvfb server with a notification area (trayer) beside it. Both are ended
# and waited for before this script returns, so nothing of a test outlives it.
set -u
auth=$(mktemp "${TMPDIR:-/tmp}/halvex-xauth.XXXXXX") || exit 1
xvfb=""
cleanup() {
    if [ -n "$xvfb" ]; then
        kill "$xvfb" 2>/dev/null
        wait "$xvfb" 2>/dev/null
    fi
    rm -f "$auth"
}
trap cleanup EXIT

# The first free display from 99 on. Xvfb tells that it is ready with SIGUSR1 when it inherits the
# signal ignored; when another server took the display first, it ends and the next one is tried.
display=99
ready=0
trap 'ready=1' USR1
while [ "$display" -lt 400 ]; do
    if [ ! -e "/tmp/.X$display-lock" ]; then
        xauth -q -f "$auth" add ":$display" . "$(mcookie)"
        ready=0
        (trap '' USR1; exec Xvfb ":$display" -noreset -nolisten tcp -auth "$auth" -screen 0 1280x1024x24 >/dev/null 2>&1) &
        xvfb=$!
        wait "$xvfb" 2>/dev/null
        [ "$ready" -eq 1 ] && kill -0 "$xvfb" 2>/dev/null && break
        xvfb=""
    fi
    display=$((display + 1))
done
trap : USR1
if [ -z "$xvfb" ]; then
    echo "with_xvfb.sh: no X server could be started" >&2
    exit 1
fi

DISPLAY=":$display" XAUTHORITY="$auth" sh "$(dirname "$0")/with_tray.sh" "$@"
exit $?
