#!/usr/bin/env bash
# Service runner beside pm2, for the same server.py: start until the port accepts, stop until the port
# is free, and taking in 100 MiB of output. How to run, from the project root:
#   bench/runner.sh [--rounds N] [--flood-mb N]
# It configures and builds ./build when needed, installs pm2 from the npm registry into
# build/bench-pm2 (never committed), and runs build/bench/bench_runner with it; the benchmark drives pm2
# through its programmatic API (bench/pm2_driver.js). pm2 keeps its state in a temporary PM2_HOME, and
# its daemon is ended at the end.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"
pm2_version=7.0.4

if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build" --target bench_runner

pm2_dir="$build/bench-pm2"
if [ ! -x "$pm2_dir/node_modules/.bin/pm2" ]; then
    mkdir -p "$pm2_dir"
    npm install --prefix "$pm2_dir" --no-audit --no-fund --silent "pm2@$pm2_version"
fi

"$build/bench/bench_runner" --pm2 "$pm2_dir/node_modules/pm2" "$@"
