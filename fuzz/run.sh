#!/usr/bin/env bash
# Builds the fuzz targets with clang into fuzz/build and runs the callback request fuzzer on a corpus
# kept in fuzz/build/corpus. Arguments go to libFuzzer, e.g. ./fuzz/run.sh -max_total_time=300
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ ! -f "$here/build/build.ninja" ]; then
    cmake -S "$here" -B "$here/build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$here/build"
mkdir -p "$here/build/corpus"
cd "$here/build"
exec ./oauth_request_fuzzer -dict="$here/oauth_request.dict" "$@" corpus "$here/seeds"
