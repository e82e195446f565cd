#!/usr/bin/env bash
# Install benchmark: the package installer against `curl -o` + `unzip -q` of the same archive from the demo
# portal, in the same run. Installs curl and unzip (for this comparison only), builds, then runs
#     build/bench/bench_install [--files 5000] [--megabytes 50] [--rounds 5]
# with the arguments given here, e.g.  bench/run_install_bench.sh --rounds 3
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/setup.sh"

install_packages "${base_packages[@]}" curl unzip
build_project
"$root/build/bench/bench_install" "$@"
