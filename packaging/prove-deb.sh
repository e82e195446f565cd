#!/usr/bin/env bash
# End-to-end proof of the Debian package on fresh Debian 12 roots (run as root, on demand):
#   packaging/prove-deb.sh [OUT_DIR]
# 1. A fresh root with nothing installed builds the package from this repository's committed HEAD
#    (the project's own set-up, then packaging/build-deb.sh) and runs lintian on it.
# 2. A second fresh root installs it with `apt-get install ./halvex_*.deb`, starts the program as a
#    new user through its desktop entry (`gio launch`) under Xvfb, waits for the setup wizard, takes a
#    screenshot, checks the window's WM_CLASS against the entry's StartupWMClass and the working
#    directory against the data folder rule; then `apt-get purge` and checks the user's data stays.
# OUT_DIR (default /tmp/halvex-deb-proof) receives the package, lintian's report, the screenshot and
# a log of the checks. Fresh roots come from ../shared/tools/fresh-machine.sh (FRESH_MACHINE=path
# to use another); each is kept only until its results are copied out.
set -euo pipefail

# ------------------------------------------------------------------ inside root 1: build and lint
if [ "${1:-}" = --build-inside ]; then
    root=$(pwd)
    source scripts/setup.sh
    install_packages "${base_packages[@]}"
    fetch_fonts
    deb=$(bash packaging/build-deb.sh "$root/build-release" | tail -n 1)
    mkdir -p /work/out
    cp "$deb" /work/out/
    apt-get install -y -qq --no-install-recommends lintian >/dev/null
    # Exit status 0 unless an error (E:) is found; warnings and notes are listed.
    status=0
    lintian --info --display-info --tag-display-limit 0 "$deb" >/work/out/lintian.txt 2>&1 || status=$?
    cat /work/out/lintian.txt
    if grep -q '^E: ' /work/out/lintian.txt; then
        echo "lintian found errors"
        exit 1
    fi
    exit "$status"
fi

# ------------------------------------------------------------------ inside root 2: install and run
if [ "${1:-}" = --install-inside ]; then
    out=/work/out
    mkdir -p "$out"
    exec > >(tee "$out/install.log") 2>&1
    failed=0
    passed=0
    check() { # check DESCRIPTION COMMAND...
        local what=$1
        shift
        if "$@"; then
            passed=$((passed + 1))
            echo "ok: $what"
        else
            failed=$((failed + 1))
            echo "FAIL: $what"
        fi
    }
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    # The package as a user installs it: apt takes its dependencies and recommendations.
    apt-get install -y -qq ./halvex_*.deb
    check "the runtimes came as recommendations" bash -c \
        'command -v php >/dev/null && command -v python3 >/dev/null && command -v node >/dev/null'
    # What the proof itself needs: an X server, a launcher of desktop entries, X tools, a screenshot.
    apt-get install -y -qq --no-install-recommends xvfb xauth libglib2.0-bin x11-utils xdotool imagemagick dbus \
        procps >/dev/null

    useradd -m -s /bin/bash ayse
    home=/home/ayse
    cat >"$home/session.sh" <<'EOS'
#!/bin/bash
# Runs in the user's X session: starts the program as the menu does, from the home folder.
cd "$HOME"
gio launch /usr/share/applications/halvex.desktop
deadline=$((SECONDS + 90))
wizard=""
until [ -n "$wizard" ] || [ $SECONDS -ge $deadline ]; do
    wizard=$(xdotool search --onlyvisible --name '^Halvex Setup$' 2>/dev/null | head -n 1)
    [ -n "$wizard" ] || sleep 0.5
done
if [ -z "$wizard" ]; then
    echo "no wizard window within 90 s"
    exit 1
fi
# The wizard slides its first page in: wait until two screenshots a moment apart agree.
previous=""
for _ in $(seq 20); do
    import -window root "$HOME/wizard.png"
    sum=$(md5sum <"$HOME/wizard.png")
    [ "$sum" = "$previous" ] && break
    previous=$sum
    sleep 0.5
done
xprop -id "$wizard" WM_CLASS >"$HOME/wm_class.txt"
pid=$(pgrep -u "$(id -u)" -x halvex | head -n 1)
readlink "/proc/$pid/cwd" >"$HOME/cwd.txt"
kill "$pid"
for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
EOS
    chmod 755 "$home/session.sh"
    runuser -u ayse -- env HOME="$home" xvfb-run -a -s '-screen 0 1280x800x24' dbus-run-session -- \
        "$home/session.sh"
    cp "$home/wizard.png" "$out/" 2>/dev/null || true

    check "the wizard was shown (screenshot taken)" test -s "$home/wizard.png"
    check "WM_CLASS matches StartupWMClass" \
        grep -q "\"$(sed -n 's/^StartupWMClass=//p' /usr/share/applications/halvex.desktop)\"\$" "$home/wm_class.txt"
    echo "WM_CLASS: $(cat "$home/wm_class.txt" 2>/dev/null)"
    check "started from the home folder, it works in the data folder" \
        test "$(cat "$home/cwd.txt" 2>/dev/null)" = "$home/.local/share/halvex/work"
    check "the data folder was created" test -d "$home/.local/share/halvex/work"
    check "nothing was put beside the home folder" test ! -e /home/sistemler
    check "no development settings" test ! -e "$home/.config/Kormen/Halvex_Dev.ini"
    ls -la "$home/.local/share/halvex" "$home/.config/Kormen" || true

    apt-get purge -y -qq halvex
    check "purged: the program is gone" test ! -e /usr/bin/halvex
    check "purged: the user's data folder stays" test -d "$home/.local/share/halvex/work"
    if [ -f "$home/.config/Kormen/Halvex_Release.ini" ]; then
        check "purged: the user's settings stay" test -f "$home/.config/Kormen/Halvex_Release.ini"
    fi
    echo "$passed passed, $failed failed"
    [ "$failed" -eq 0 ]
    exit
fi

# ------------------------------------------------------------------ on the host
repo=$(cd "$(dirname "$0")/.." && pwd)
out=$(mkdir -p "${1:-/tmp/halvex-deb-proof}" && cd "${1:-/tmp/halvex-deb-proof}" && pwd)
fresh=${FRESH_MACHINE:-$repo/../shared/tools/fresh-machine.sh}
[ -x "$fresh" ] || [ -f "$fresh" ] || { echo "no fresh-machine.sh at $fresh (set FRESH_MACHINE)"; exit 2; }
rm -f "$out"/halvex_*.deb "$out"/lintian.txt "$out"/install.log "$out"/wizard.png "$out"/*-root.log

# Runs COMMAND in a fresh root of REPO, keeps the root and copies its /work/out to $out.
in_fresh_root() { # in_fresh_root REPO COMMAND LOG_NAME
    local log=$out/$3.log kept status=0
    KEEP=1 LOG=$log bash "$fresh" "$1" "$2" || status=$?
    kept=$(sed -n "s/^fresh-machine: kept the machine's root: \(.*\) (chroot .*/\1/p" "$log" | tail -n 1)
    if [ -n "$kept" ] && [ -d "$kept/work/out" ]; then
        cp -a "$kept/work/out/." "$out/"
    fi
    if [ -n "$kept" ] && [ -d "$kept" ]; then
        rm -rf --one-file-system "$(dirname "$kept")"
    fi
    return "$status"
}

echo "== building the package in a fresh root"
in_fresh_root "$repo" 'bash packaging/prove-deb.sh --build-inside' build-root
deb=$(ls "$out"/halvex_*.deb)

echo "== installing $(basename "$deb") into a second fresh root"
stage=$(mktemp -d /tmp/halvex-install.XXXXXX)
cp "$deb" "$repo/packaging/prove-deb.sh" "$stage/"
git -C "$stage" init -q
git -C "$stage" add -A
git -C "$stage" -c user.name=proof -c user.email=proof@localhost commit -qm "package under test"
status=0
in_fresh_root "$stage" "bash prove-deb.sh --install-inside" install-root || status=$?
rm -rf "$stage"
echo "Results in $out: $(cd "$out" && ls)"
exit "$status"
