#!/bin/sh
# Runs a command on the current X display with a notification area (trayer) beside it.
set -u
trayer --expand false --widthtype request --edge top --align right >/dev/null 2>&1 &
tray=$!
"$@"
status=$?
kill "$tray" 2>/dev/null
wait "$tray" 2>/dev/null
exit $status
