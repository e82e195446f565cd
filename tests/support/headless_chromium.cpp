/*
 * Builds the argument list for a headless Chromium run, adding two switches only when the user or
 * the page time calls for them.
 */
#include "support/headless_chromium.h"

#include <unistd.h>

QStringList headless_chromium_arguments(const QString &profile_dir, int virtual_ms)
{
    QStringList arguments{QStringLiteral("--headless"),
                          QStringLiteral("--disable-gpu"),
                          QStringLiteral("--no-first-run"),
                          QStringLiteral("--disable-background-networking"),
                          QStringLiteral("--disable-component-update"),
                          QStringLiteral("--disable-sync"),
                          QStringLiteral("--user-data-dir=") + profile_dir,
                          QStringLiteral("--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE localhost, EXCLUDE "
                                         "*.localhost, EXCLUDE 127.0.0.1")};
    // Chromium refuses to start as root with its sandbox on.
    if (::geteuid() == 0)
        arguments << QStringLiteral("--no-sandbox");
    // 5000 gives --virtual-time-budget=5000; 0 or less leaves the switch out.
    if (virtual_ms > 0)
        arguments << QStringLiteral("--virtual-time-budget=%1").arg(virtual_ms);
    return arguments;
}
