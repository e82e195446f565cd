#!/usr/bin/env bash
# Builds the Debian package of the release program (HALVEX_RELEASE, Release, prefix /usr) with
# Debian's hardening flags:
#   packaging/build-deb.sh [BUILD_DIR [CMAKE_ARGUMENTS...]]
# BUILD_DIR defaults to build-release/ in the project; it is configured once and reused. Extra
# arguments (for example -DHALVEX_PORTAL_URL=https://...) go to cmake. Prints the package's path last.
# Needs the build packages of scripts/setup.sh (dpkg-dev among them).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-release}
[ $# -gt 0 ] && shift
mkdir -p "$build"
build=$(cd "$build" && pwd)

cd "$root" # dpkg-buildflags maps this folder out of the debug paths
if [ ! -f "$build/build.ninja" ] || [ $# -gt 0 ]; then
    export DEB_BUILD_MAINT_OPTIONS=hardening=+all
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHALVEX_RELEASE=ON \
        -DHALVEX_BUILD_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr \
        -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
        -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" "$@" >&2
fi
cmake --build "$build" --target halvex halvex-package-files >&2
rm -f "$build"/halvex_*.deb
(cd "$build" && cpack -G DEB >&2)
ls "$build"/halvex_*_*.deb
