#!/usr/bin/env bash
# Builds the Windows operating-system layer with mingw-w64 and runs its test program under Wine, on a
# private Wine prefix inside the build folder. Sourced by ./test.sh: expects $root. The output folder is
# $root/build/windows unless given as the first argument.
set -euo pipefail

windows_layer_test() {
    local out="${1:-$root/build/windows}"
    local prefix="$out/wine-prefix"
    local cxx=(x86_64-w64-mingw32-g++-posix -std=c++20 -Wall -Wextra -Werror -municode -I"$root/src")
    mkdir -p "$out/obj"

    # The Windows files of the layer and those that no system owns compile on their own, as
    # src/CMakeLists.txt picks them...
    echo "Compiling the Win32 sources with mingw-w64"
    local objects=() src obj
    for src in "$root"/src/core/platform/*.cpp "$root"/tests/windows/test_platform_windows.cpp; do
        [ -e "$src" ] || continue
        case "$src" in *_posix.cpp) continue ;; esac
        obj="$out/obj/$(basename "$src" .cpp).o"
        "${cxx[@]}" -c "$src" -o "$obj"
        objects+=("$obj")
    done
    # ...and, with a test file of their own, make a console program that runs under Wine.
    "${cxx[@]}" -static "${objects[@]}" -o "$out/test_platform_windows.exe" \
        -liphlpapi -lws2_32 -lshell32 -lole32 -luuid -ladvapi32

    # In a subshell of its own, so that no Wine process of this prefix outlives the run, whatever its
    # outcome (the wine server is ended and waited for on every way out).
    (
        export WINEPREFIX="$prefix" WINEDEBUG=-all
        # Wine names Unix files in the locale's character set: under the C locale of a bare environment
        # (a CI runner, a fresh root) a folder with Turkish letters cannot be made at all. C.UTF-8 is
        # built into the C library, so it exists on every machine.
        export LANG=C.UTF-8 LC_ALL=C.UTF-8
        trap 'wineserver -k >/dev/null 2>&1 || true; wineserver -w >/dev/null 2>&1 || true' EXIT
        # A prefix left incomplete by an earlier run (wineboot ended early) is made again, once.
        local attempt missing
        for attempt in 1 2; do
            if [ ! -f "$prefix/system.reg" ]; then
                echo "Creating the Wine prefix $prefix (first run, may take a minute)"
                if ! timeout 300 wineboot --init >"$out/wineboot.log" 2>&1; then
                    echo "Wine could not create its prefix within 300 s; see $out/wineboot.log" >&2
                    rm -rf "$prefix"
                    exit 1
                fi
            fi
            # wineboot returns before the processes it started have finished setting up the prefix.
            wineserver -w >/dev/null 2>&1 || true
            missing=$(wine_profile_missing) && break
            if [ "$attempt" -eq 2 ]; then
                echo "The Wine prefix $prefix is incomplete: $missing; see $out/wineboot.log" >&2
                exit 1
            fi
            echo "The Wine prefix $prefix is incomplete ($missing): making it again"
            rm -rf "$prefix"
        done
        echo "Running the Windows layer's tests under Wine"
        status=0
        timeout 300 wine "$out/test_platform_windows.exe" || status=$?
        [ "$status" -ne 124 ] || echo "The Windows layer's tests did not end within 300 s under Wine" >&2
        exit "$status"
    )
}

# Whether the user's profile folders of the prefix in $WINEPREFIX exist, as Wine itself names them. Prints
# what is missing and fails when one is; the system's folder for temporary files is left to the test,
# which makes it (a new prefix may lack it).
wine_profile_missing() {
    local names=(USERPROFILE APPDATA LOCALAPPDATA) windows_paths=() unix_paths=() i
    mapfile -t windows_paths < <(timeout 120 wine cmd.exe /c \
        'echo %USERPROFILE%& echo %APPDATA%& echo %LOCALAPPDATA%' 2>/dev/null | tr -d '\r')
    if [ "${#windows_paths[@]}" -ne 3 ]; then
        echo "Wine's cmd.exe did not name the profile folders"
        return 1
    fi
    for i in 0 1 2; do
        case "${windows_paths[$i]}" in
            *%*|"") echo "%${names[$i]}% is not set"; return 1 ;;
        esac
    done
    mapfile -t unix_paths < <(timeout 120 winepath -u "${windows_paths[@]}" 2>/dev/null | tr -d '\r')
    for i in 0 1 2; do
        if [ -z "${unix_paths[$i]:-}" ] || [ ! -d "${unix_paths[$i]}" ]; then
            echo "no folder ${windows_paths[$i]} (%${names[$i]}%)"
            return 1
        fi
    done
}
