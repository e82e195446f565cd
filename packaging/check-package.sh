#!/usr/bin/env bash
# Builds the Debian package (packaging/build-deb.sh, in BUILD_DIR, reused between runs) and checks
# what it holds: the program and its resources where the installed program looks for them, the desktop
# integration files, and the control fields.
#   packaging/check-package.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:?usage: check-package.sh BUILD_DIR}

deb=$(bash "$here/build-deb.sh" "$build" | tail -n 1)
echo "Package: $deb"
case "$(basename "$deb")" in
    halvex_*_amd64.deb | halvex_*_arm64.deb) ;;
    *) echo "FAIL: unexpected package name $(basename "$deb")"; exit 1 ;;
esac

passed=0
failed=0
check() { # check DESCRIPTION COMMAND...
    local what=$1
    shift
    if "$@"; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "FAIL: $what"
    fi
}

listing=$(dpkg-deb -c "$deb")
# "mode owner/group size date time ./path": the path with its mode.
files=$(awk '{ sub(/^\.\//, "/", $6); print $1, $2, $6 }' <<<"$listing")
has_file() { grep -qE "^-rw.r-.r-- root/root $1\$" <<<"$files"; }
has_program() { grep -qE "^-rwxr-xr-x root/root $1\$" <<<"$files"; }

check "the program in /usr/bin" has_program /usr/bin/halvex
for f in assets/lang/tr.json assets/lang/en.json assets/logo.svg assets/logo.png assets/icon.png \
    assets/vorsa.svg src/core/resources/router.php; do
    check "resource $f" has_file "/usr/share/halvex/$f"
done
if [ -f "$here/../assets/fonts/Outfit-Regular.ttf" ]; then
    check "the Outfit fonts" has_file /usr/share/halvex/assets/fonts/Outfit-Regular.ttf
fi
check "no licence file among the assets" bash -c '! grep -q "/usr/share/halvex/assets/fonts/LICENSE" <<<"$1"' _ "$files"
check "desktop entry" has_file /usr/share/applications/halvex.desktop
check "AppStream metadata" has_file /usr/share/metainfo/app.halvex.Halvex.metainfo.xml
check "scalable icon" has_file /usr/share/icons/hicolor/scalable/apps/halvex.svg
for size in 16 22 24 32 48 64 128 256; do
    check "${size}px icon" has_file "/usr/share/icons/hicolor/${size}x${size}/apps/halvex.png"
done
check "manual page" has_file /usr/share/man/man1/halvex.1.gz
check "copyright" has_file /usr/share/doc/halvex/copyright
check "changelog" has_file /usr/share/doc/halvex/changelog.gz
check "nothing under /usr/local" bash -c '! grep -q " /usr/local" <<<"$1"' _ "$files"
check "folders are 0755 root" bash -c '! grep -E "^d" <<<"$1" | grep -vqE "^drwxr-xr-x root/root "' _ "$files"

# The files themselves, unpacked.
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
dpkg-deb -x "$deb" "$tree"
entry=$tree/usr/share/applications/halvex.desktop
key() { sed -n "s/^$1=//p" "$entry"; }
check "desktop entry runs the installed program" test "$(key Exec)" = halvex
check "desktop entry in Development" test "$(key Categories)" = "Development;"
check "desktop entry names the themed icon" test "$(key Icon)" = halvex
check "desktop entry groups the window (WM_CLASS Halvex)" test "$(key StartupWMClass)" = Halvex
check "desktop entry has keywords" test -n "$(key Keywords)"
for size in 16 48 256; do
    # A PNG's width and height: big-endian, at bytes 16 and 20.
    png=$tree/usr/share/icons/hicolor/${size}x${size}/apps/halvex.png
    check "${size}px icon is ${size}x${size}" test "$(od -An -tx1 -j16 -N8 "$png" | tr -d ' \n')" = \
        "$(printf '%08x%08x' "$size" "$size")"
done
meta=$tree/usr/share/metainfo/app.halvex.Halvex.metainfo.xml
check "metainfo names the desktop entry" grep -q '<launchable type="desktop-id">halvex.desktop</launchable>' "$meta"
check "metainfo has a screenshot" grep -q '<screenshot type="default">' "$meta"
check "metainfo has this release" grep -qE "<release version=\"$(dpkg-deb -f "$deb" Version)\" date=\"[0-9]{4}-[0-9]{2}-[0-9]{2}\"" "$meta"
check "manual page is gzip without a time stamp" bash -c 'gzip -lv "$1" >/dev/null && [ "$(od -An -tu4 -j4 -N4 "$1" | tr -d " ")" = 0 ]' _ "$tree/usr/share/man/man1/halvex.1.gz"
check "made by a release build" grep -qx "HALVEX_RELEASE:BOOL=ON" "$build/CMakeCache.txt"
check "made by an optimised build" grep -qx "CMAKE_BUILD_TYPE:STRING=Release" "$build/CMakeCache.txt"
check "the program knows its install folders" grep -q "/usr/share/halvex" "$tree/usr/bin/halvex"
check "the program is stripped" bash -c '! readelf -S "$1" | grep -q "\.symtab"' _ "$tree/usr/bin/halvex"

# Control fields.
field() { dpkg-deb -f "$deb" "$1"; }
check "package name" test "$(field Package)" = halvex
check "version" test "$(field Version)" = 10.0.0
check "architecture" test "$(field Architecture)" = "$(dpkg --print-architecture)"
depends=$(field Depends)
echo "Depends: $depends"
echo "Recommends: $(field Recommends)"
check "Qt libraries from dpkg-shlibdeps" bash -c 'grep -q "libqt6widgets6" <<<"$1" && grep -q "libqt6keychain1" <<<"$1"' _ "$depends"
check "libzip, loaded on first use" bash -c 'grep -q "libzip4" <<<"$1"' _ "$depends"
check "Qt platform plugins" bash -c 'grep -q "qt6-qpa-plugins" <<<"$1"' _ "$depends"
check "runtimes are not hard dependencies" bash -c '! grep -qE "php|python|nodejs" <<<"$1"' _ "$depends"
for runtime in php-cli python3 nodejs; do
    check "$runtime recommended" bash -c 'tr -d " " <<<"$1" | tr "," "\n" | grep -qx "$2"' _ "$(field Recommends)" "$runtime"
done
check "maintainer" test -n "$(field Maintainer)"
check "section" test "$(field Section)" = devel

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
