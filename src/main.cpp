#include "ui/application_setup.h"
#include "ui/frame_trace.h"
#include "core/build_config.h"
#include "core/config.h"
#include "core/data_folder.h"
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

namespace {

int run(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Before anything looks for files relative to the working directory.
    workdir_option::apply(QCoreApplication::arguments());
    // The installed program started without "--workdir" (from the menu: in the home folder) works in
    // the user's data folder.
    data_folder::apply(QCoreApplication::arguments(), run_mode::is_installed(),
                       QString::fromUtf8(build_config::user_data_name));
    QApplication::setQuitOnLastWindowClosed(false);
    QGuiApplication::setDesktopFileName(QStringLiteral("halvex"));
    QCoreApplication::setApplicationName(Config::APP_NAME);
    QCoreApplication::setApplicationVersion(Config::VERSION);

    // The splash counts from its construction: it is built first, and the rest of the start-up and
    // the build of the window that follows it happen while it counts. It is shown once per run: once it has
    // closed, its window, back buffer and logo go.
    WindowFlow flow;
    auto *splash = new Splash();
    splash->setAttribute(Qt::WA_DeleteOnClose);
    trace_start_up("count start splash");

    // A second start brings the running program's window forward and ends, its splash never shown.
    SingleInstance instance;
    if (const SingleInstance::Start start = instance.start(); start != SingleInstance::Start::first) {
        delete splash;
        return start == SingleInstance::Start::handed_over ? 0 : 1;
    }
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

    QObject::connect(splash, &Splash::painted, &flow, &WindowFlow::prepare_next);
    QObject::connect(splash, &Splash::finished, &flow, [&flow, splash] { flow.check_flow(splash); });
    splash->show();
    return app.exec();
}

} // namespace

int main(int argc, char **argv)
{
    platform::set_taskbar_identity(Config::APP_NAME.toStdString());
    if (!platform::is_user_admin()) {
        platform::relaunch_elevated(platform::program_path(argv[0]), platform::program_arguments(argc, argv));
        return 0;
    }
    return run(argc, argv);
}
