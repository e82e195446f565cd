#!/usr/bin/env bash
# Start-up, memory and idle cost of the program beside a bare Qt program (build/bench/bench_program).
# Sets up and builds like ./run.sh, then runs the benchmark on its own X display and session bus:
#     bench/run_program_bench.sh [--rounds 5] [--idle-s 10]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/setup.sh"

install_packages "${base_packages[@]}" xvfb
build_project
exec xvfb-run -a "$root/scripts/with_secret_service.sh" "$root/build/bench/bench_program" "$@"
