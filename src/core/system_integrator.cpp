#include "core/system_integrator.h"

#include "core/build_config.h"
#include "core/console.h"
#include "core/platform/platform.h"

#include <QCoreApplication>
#include <QDir>

QStringList SystemIntegrator::startup_arguments()
{
    // The same in a release build and a development run: a compiled program needs no separate
    // runtime, and the development binary finds its assets through the build configuration.
    return {QDir::toNativeSeparators(QCoreApplication::applicationFilePath())};
}

bool SystemIntegrator::set_autostart(bool enable)
{
    if (!platform::autostart_supported()) {
        console_line(QStringLiteral("[System] Auto-start only supported on Windows for now."));
        return false;
    }
    platform::AutostartResult result;
    if (enable) {
        std::vector<std::string> arguments;
        for (const QString &argument : startup_arguments())
            arguments.push_back(argument.toStdString());
        // The logon start works where the user works now: the systems root and the deployments are
        // found from the working directory.
        result = platform::autostart_enable(APP_NAME.toStdString(), arguments,
                                            QDir::toNativeSeparators(QDir::currentPath()).toStdString());
    } else {
        result = platform::autostart_disable(APP_NAME.toStdString());
    }
    if (!result.ok) {
        console_line(QStringLiteral("[System] Failed to change autostart: ") +
                     QString::fromStdString(result.error));
        return false;
    }
    if (enable)
        console_line(QStringLiteral("[System] Auto-start ENABLED: ") +
                     QString::fromStdString(result.command));
    else if (result.changed)
        console_line(QStringLiteral("[System] Auto-start DISABLED"));
    return true;
}

Record SystemIntegrator::check_updates()
{
    Record answer = Record::object();
    answer["available"] = false;
    answer["version"] = "1.0.0";
    answer["url"] = build_config::releases_url;
    return answer;
}
