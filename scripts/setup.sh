#!/usr/bin/env bash
# Shared set-up of ./run.sh and ./test.sh: Debian packages, the Outfit fonts, configure and build.
# Sourced, not run: expects $root (the project root) and the array $packages.
set -euo pipefail

base_packages=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-svg-dev qtkeychain-qt6-dev libzip-dev libxcb1-dev
    nlohmann-json3-dev libgl-dev dbus gnome-keyring libsecret-1-0 nodejs npm php-cli python-is-python3 xauth dpkg-dev file nsis
    qt6-translations-l10n caddy)

install_packages() {
    local missing=()
    for p in "$@"; do
        # Node.js may come from elsewhere than Debian (its own npm bundled): take it when it runs.
        case "$p" in
            nodejs) command -v node >/dev/null 2>&1 && continue ;;
            npm) command -v npm >/dev/null 2>&1 && continue ;;
        esac
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing Debian packages: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# The Outfit family (SIL Open Font License) from the npm registry. The program works without it.
fetch_fonts() {
    local fonts="$root/assets/fonts"
    [ -f "$fonts/Outfit-Regular.ttf" ] && return 0
    local tmp
    tmp=$(mktemp -d)
    if (cd "$tmp" && npm pack --silent @expo-google-fonts/outfit@0.4.3 >/dev/null 2>&1 && tar -xzf ./*.tgz); then
        mkdir -p "$fonts"
        local f weight
        for f in "$tmp"/package/*/Outfit_*.ttf; do
            weight=$(basename "$f" .ttf)
            weight=${weight#Outfit_}
            weight=${weight#[0-9][0-9][0-9]}
            cp "$f" "$fonts/Outfit-$weight.ttf"
        done
        [ -f "$tmp/package/LICENSE" ] && cp "$tmp/package/LICENSE" "$fonts/LICENSE-Outfit.txt"
        echo "Fetched the Outfit fonts into assets/fonts"
    else
        echo "Could not fetch the Outfit fonts (npm); the program falls back to a system font"
    fi
    rm -rf "$tmp"
}

# Configures build/ once and builds the targets named (everything when none is named).
build_project() {
    local build="$root/build"
    if [ ! -f "$build/build.ninja" ]; then
        cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
    fi
    local targets=()
    [ $# -gt 0 ] && targets=(--target "$@")
    cmake --build "$build" "${targets[@]}"
}
