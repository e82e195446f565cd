#!/bin/sh
# Runs one test program with a private, freshly made home and XDG folders and removes them after.
set -u
scratch=$(mktemp -d "${TMPDIR:-/tmp}/halvex-test.XXXXXX") || exit 1
mkdir -p "$scratch/home" "$scratch/config" "$scratch/data" "$scratch/cache" "$scratch/state" "$scratch/work"
HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" \
XDG_CACHE_HOME="$scratch/cache" XDG_STATE_HOME="$scratch/state" HALVEX_TEST_SCRATCH="$scratch" \
    "$@"
status=$?
rm -rf "$scratch"
exit $status
