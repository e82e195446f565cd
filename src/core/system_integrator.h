#pragma once

#include "core/records.h"

#include <QString>
#include <QStringList>

// The program's dealings with the operating system that the settings page offers: starting with the
// user's logon and the update check.
class SystemIntegrator {
public:
    SystemIntegrator() = delete;

    // Name of the logon entry (the Run registry value on Windows, the autostart entry on Linux).
    static inline const QString APP_NAME = QStringLiteral("Halvex");

    // The program and arguments the logon start runs: the running executable, nothing else.
    static QStringList startup_arguments();

    // True registers the logon start, false removes it; true when the system now matches the request.
    // Failures are printed with the "[System] " prefix and give false.
    static bool set_autostart(bool enable);

    // The update answer: "available" false, "version" "1.0.0" and "url" the release page. Nothing is
    // fetched.
    static Record check_updates();
};
