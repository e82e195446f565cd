#!/usr/bin/env bash
# Compiles the Windows installer script with makensis (Debian's nsis) around a stand-in payload: the
# real assets and PHP router, and a placeholder in place of halvex.exe and the Qt files (no Qt for
# mingw-w64 is packaged here). Proves the script is complete and consistent, not that the program runs.
#   packaging/windows/check-installer.sh [OUT_DIR]
# With --wine after OUT_DIR the installer is also run silently under Wine: it must install per user
# with a Start-menu entry, and its uninstaller must remove the program and keep the user's data.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
out=${1:-$(mktemp -d)}
mkdir -p "$out"
out=$(cd "$out" && pwd)
command -v makensis >/dev/null || { echo "makensis is missing: apt-get install nsis (scripts/setup.sh lists it)"; exit 1; }

payload=$out/payload
rm -rf "$payload"
mkdir -p "$payload/src/core/resources"
cp -r "$root/assets" "$payload/"
cp "$root/src/core/resources/router.php" "$payload/src/core/resources/"
printf 'stand-in for the program\r\n' >"$payload/halvex.exe"
printf 'stand-in for a Qt library\r\n' >"$payload/Qt6Core.dll"

setup=$out/halvex-setup.exe
rm -f "$setup"
makensis -V2 -WX -DPAYLOAD="$payload" -DVERSION=10.0.0 -DOUTFILE="$setup" "$here/halvex.nsi"
# An installer: a Windows executable ("MZ") that carries the NSIS archive.
[ "$(head -c 2 "$setup")" = MZ ] || { echo "FAIL: $setup is no Windows executable"; exit 1; }
grep -q "NullsoftInst" "$setup" || { echo "FAIL: $setup carries no NSIS archive"; exit 1; }
echo "Installer compiled: $setup ($(stat -c %s "$setup") bytes)"

[ "${2:-}" = --wine ] || exit 0

export WINEPREFIX=$out/wine-prefix WINEDEBUG=-all
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
rm -rf "$WINEPREFIX"
timeout 300 wineboot --init >/dev/null 2>&1
wineserver -w
local_appdata=$(winepath -u "$(wine cmd.exe /c echo %LOCALAPPDATA% 2>/dev/null | tr -d '\r')")
appdata=$(winepath -u "$(wine cmd.exe /c echo %APPDATA% 2>/dev/null | tr -d '\r')")
temp=$(winepath -u "$(wine cmd.exe /c echo %TEMP% 2>/dev/null | tr -d '\r')")
mkdir -p "$temp"
passed=0
failed=0
check() {
    local what=$1
    shift
    if "$@"; then passed=$((passed + 1)); echo "ok: $what"; else failed=$((failed + 1)); echo "FAIL: $what"; fi
}
timeout 300 wine "$setup" /S
wineserver -w
program=$local_appdata/Programs/Halvex
check "installed per user in %LOCALAPPDATA%\\Programs\\Halvex" test -f "$program/halvex.exe"
check "with its resources" test -f "$program/src/core/resources/router.php" -a -f "$program/assets/lang/tr.json"
check "with an uninstaller" test -f "$program/Uninstall.exe"
check "Start-menu entry" test -f "$appdata/Microsoft/Windows/Start Menu/Programs/Halvex.lnk"
check "registered for Apps & features" wine reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Halvex' /v UninstallString

# The user's data, as the program leaves it, and a start-with-logon value.
mkdir -p "$local_appdata/Halvex/work" "$local_appdata/Halvex/sistemler/demo" "$appdata/Kormen"
echo '[]' >"$local_appdata/Halvex/work/deployments.json"
echo '[General]' >"$appdata/Kormen/Halvex_Release.ini"
wine reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\Run' /v Halvex /d "\"C:\\halvex.exe\"" /f >/dev/null

timeout 300 wine "$(winepath -w "$program/Uninstall.exe")" /S
wineserver -w
check "uninstalled: the program folder is gone" test ! -e "$program"
check "uninstalled: the Start-menu entry is gone" test ! -e "$appdata/Microsoft/Windows/Start Menu/Programs/Halvex.lnk"
check "uninstalled: the start-with-logon value is gone" bash -c \
    '! wine reg query "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run" /v Halvex >/dev/null 2>&1'
check "uninstalled: the deployments stay" test -f "$local_appdata/Halvex/work/deployments.json"
check "uninstalled: the apps stay" test -d "$local_appdata/Halvex/sistemler/demo"
check "uninstalled: the settings stay" test -f "$appdata/Kormen/Halvex_Release.ini"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
