#pragma once

#include <QString>
#include <QStringList>

// Debian's chromium, headless, for tests that drive a real browser page.
inline const QString chromium_path = QStringLiteral("/usr/bin/chromium");

// The arguments of a headless run with the private profile `profile_dir`: no first-run, sync or
// background traffic, and host names other than localhost and *.localhost (loopback, as browsers
// resolve them) do not resolve, so a page never reaches the internet; no sandbox when running as
// root. `virtual_ms` above 0 lets the page run that much page time before its DOM is printed. The caller adds
// `--dump-dom <url>`.
QStringList headless_chromium_arguments(const QString &profile_dir, int virtual_ms = 0);
