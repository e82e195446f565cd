#!/usr/bin/env bash
# Sets up, builds and runs every test, each in a private D-Bus session with an unlocked Secret Service.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
source "$root/scripts/setup.sh"
source "$root/scripts/windows_layer.sh"

install_packages "${base_packages[@]}" g++-mingw-w64-x86-64 wine wine64 chromium xvfb trayer xdotool x11-utils imagemagick python3-pyatspi at-spi2-core libglib2.0-bin clang-format
fetch_fonts
build_project

# The sources follow .clang-format.
cmake --build "$root/build" --target format-check

# The Windows operating-system layer: compiled with mingw-w64 and its own tests run under Wine.
windows_layer_test

# Each test runs in its own D-Bus session with its own Secret Service (tests/support/isolated_run.sh).
ctest --test-dir "$root/build" --output-on-failure "$@"
