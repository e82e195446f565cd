#include "ui/application_setup.h"
#include "ui/frame_trace.h"
#include "core/config.h"
#include "core/platform/platform.h"
#include "core/run_mode.h"
#include "core/runner_manager.h"
#include "core/workdir_option.h"
#include "ui/single_instance.h"
#include "ui/views/splash.h"
#include "ui/window_flow.h"

#include <QApplication>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QStringList>

namespace {

// Parameters of the elevated relaunch: a release build passes its arguments on as they are,
// joined by spaces; a development run quotes each argument.
std::string elevation_parameters(const std::vector<std::string> &arguments)
{
    QStringList parts;
    for (const std::string &argument : arguments) {
        const QString arg = QString::fromStdString(argument);
        parts << (run_mode::is_release() ? arg : QLatin1Char('"') + arg + QLatin1Char('"'));
    }
    return parts.join(QLatin1Char(' ')).toStdString();
}

int run(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Before anything looks for files relative to the working directory.
    workdir_option::apply(QCoreApplication::arguments());
    QApplication::setQuitOnLastWindowClosed(false);
    QGuiApplication::setDesktopFileName(QStringLiteral("halvex"));
    QCoreApplication::setApplicationName(Config::APP_NAME);
    QCoreApplication::setApplicationVersion(Config::VERSION);

    // A second start brings the running program's window forward and ends.
    SingleInstance instance;
    if (const SingleInstance::Start start = instance.start(); start != SingleInstance::Start::first)
        return start == SingleInstance::Start::handed_over ? 0 : 1;
    QObject::connect(&instance, &SingleInstance::activation_requested, &app, &bring_program_forward);

    application_setup::apply(app);
    install_frame_trace(app);

    // Every service stops before the program ends, also when the desktop session ends.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [] { RunnerManager::get().cleanup(); });
    QObject::connect(&app, &QGuiApplication::commitDataRequest,
                     [](QSessionManager &) { RunnerManager::get().cleanup(); });
    const int termination_fd = platform::termination_request_fd();
    if (termination_fd >= 0) {
        auto *notifier = new QSocketNotifier(termination_fd, QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    }

    WindowFlow flow;
    // The splash is shown once per run: once it has closed, its window, back buffer and logo go.
    auto *splash = new Splash();
    splash->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(splash, &Splash::finished, &flow, [&flow, splash] { flow.check_flow(splash); });
    splash->show();
    return app.exec();
}

} // namespace

int main(int argc, char **argv)
{
    platform::set_taskbar_identity(Config::APP_NAME.toStdString());
    if (!platform::is_user_admin()) {
        platform::relaunch_elevated(platform::program_path(argv[0]),
                                    elevation_parameters(platform::program_arguments(argc, argv)));
        return 0;
    }
    return run(argc, argv);
}
