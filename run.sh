#!/usr/bin/env bash
# Sets up, builds and starts Halvex against the demo portal on loopback.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
source "$root/scripts/setup.sh"

install_packages "${base_packages[@]}"
fetch_fonts
# Only what is run here; ./test.sh builds the tests and benchmarks.
build_project halvex halvex-demo-portal

# The working directory decides where installed apps ("../sistemler") and deployments.json live.
work="$root/.run/work"
mkdir -p "$work"
# A development run takes its fonts from assets/ under the working directory.
ln -sfn "$root/assets" "$work/assets"

portal_pid=""
stop_portal() {
    if [ -n "$portal_pid" ]; then
        kill "$portal_pid" 2>/dev/null || true
        wait "$portal_pid" 2>/dev/null || true
    fi
}
trap stop_portal EXIT

if [ -x "$root/build/halvex-demo-portal" ] && [ -z "${HALVEX_PORTAL_URL:-}" ]; then
    log="$root/.run/demo-portal.log"
    "$root/build/halvex-demo-portal" --port 0 >"$log" 2>&1 &
    portal_pid=$!
    for _ in $(seq 50); do
        grep -q '^listening on ' "$log" && break
        sleep 0.1
    done
    HALVEX_PORTAL_URL=$(sed -n 's/^listening on //p' "$log" | head -n 1)
    export HALVEX_PORTAL_URL
    echo "Demo portal at $HALVEX_PORTAL_URL"
fi

cd "$work"
status=0
"$root/build/halvex" "$@" || status=$?
exit $status
