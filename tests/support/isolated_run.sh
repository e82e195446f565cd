#!/bin/sh
# Runs one test program with a private, freshly made home and XDG folders and its own D-Bus session
# with a throw-away Secret Service, so tests share neither files nor credential-store entries, and
# removes it all afterwards.
set -u
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/halvex-test.XXXXXX") || exit 1
mkdir -p "$scratch/home" "$scratch/config" "$scratch/data" "$scratch/cache" "$scratch/state" "$scratch/work" \
    "$scratch/runtime"
chmod 700 "$scratch/runtime"
HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" \
XDG_CACHE_HOME="$scratch/cache" XDG_STATE_HOME="$scratch/state" XDG_RUNTIME_DIR="$scratch/runtime" \
HALVEX_TEST_SCRATCH="$scratch" \
    "$here/../../scripts/with_secret_service.sh" "$@"
status=$?
rm -rf "$scratch"
exit $status
