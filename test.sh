#!/usr/bin/env bash
# Sets up, builds and runs every test, each in a private D-Bus session with an unlocked Secret Service.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
source "$root/scripts/setup.sh"

install_packages "${base_packages[@]}" g++-mingw-w64-x86-64 chromium xvfb trayer libglib2.0-bin clang-format
fetch_fonts
build_project

# The sources follow .clang-format.
cmake --build "$root/build" --target format-check

# The Windows files of the operating-system layer must at least compile.
echo "Compiling the Win32 sources with mingw-w64"
win_out=$(mktemp -d)
for src in "$root"/src/core/platform/*_windows.cpp; do
    [ -e "$src" ] || continue
    x86_64-w64-mingw32-g++-posix -std=c++20 -Wall -Wextra -Werror -municode -c "$src" \
        -I"$root/src" -o "$win_out/$(basename "$src" .cpp).o"
done
rm -rf "$win_out"

# Each test runs in its own D-Bus session with its own Secret Service (tests/support/isolated_run.sh).
ctest --test-dir "$root/build" --output-on-failure "$@"
