// Cost of the home dashboard inside the real main window. Run it on a display (xvfb-run -a) or with
// QT_QPA_PLATFORM=offscreen; it works in a temporary folder and leaves nothing behind.
//   idle   the window with the dashboard shown and 3 idle services for --seconds (default 60): the
//          program's own processor time over that span, in percent of one core (goal < 0.5 %)
//   flood  one service writes --flood-mb MiB (default 100) as fast as it can while the dashboard is
//          shown: the longest stall of the event loop (goal < 100 ms); then one that writes --lines short
//          lines (default 1000000), each flushed on its own, so every line is a piece of output of its own
//   demo   two demo apps deployed through the deployer and started, one of them asked for a page every
//          300 ms, for --seconds; with --shot FILE the window is grabbed at the end
//   bench_home idle|flood|demo [--seconds N] [--flood-mb N] [--lines N] [--shot FILE]

#include "core/deployment_injector.h"
#include "core/file_tree.h"
#include "core/manifest_manager.h"
#include "core/records.h"
#include "core/runner_manager.h"
#include "ui/application_setup.h"
#include "ui/main_window.h"
#include "support/port_probe.h"
#include "support/service_fixture.h"
#include "support/temp_workdir.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTcpSocket>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

const QString FIXTURES = QStringLiteral(HALVEX_SOURCE_DIR "/tests/fixtures/runner");
const QString PACKAGES = QStringLiteral(HALVEX_SOURCE_DIR "/tools/demo-portal/packages");

// Processor time of this process (not of its children), in seconds.
double own_cpu_seconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Runs the event loop until `done` holds (checked every 10 ms) or `timeout_ms` passed; false on the
// time-out. The loop sleeps while nothing happens, so an idle program costs what it really costs.
bool run_until(const std::function<bool()> &done, int timeout_ms)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer check;
    check.setInterval(10);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(timeout_ms, &loop, &QEventLoop::quit);
    check.start();
    loop.exec();
    return done();
}

void run_for(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

QString python_service(int port, const QString &extra = {})
{
    return QStringLiteral("/usr/bin/python3 '%1/server.py' --port %2%3").arg(FIXTURES).arg(port).arg(extra);
}

int bench_idle(int seconds)
{
    std::vector<std::unique_ptr<ServiceFixture>> services;
    for (int i = 0; i < 3; ++i) {
        const int port = unused_port();
        services.push_back(std::make_unique<ServiceFixture>(python_service(port)));
        DeploymentInjector::register_deployment(
            {{"name", "idle"}, {"path", to_utf8(services.back()->path())}, {"port", std::to_string(port)}});
        RunnerManager::get().start_service(services.back()->path());
    }
    for (const auto &service : services) {
        if (!run_until([&] { return RunnerManager::get().is_running(service->path()); }, 10000))
            return std::fprintf(stderr, "a service did not start\n"), 1;
    }
    run_for(3000); // start-up output and the first refresh settle
    const double cpu_before = own_cpu_seconds();
    QElapsedTimer wall;
    wall.start();
    run_for(seconds * 1000);
    const double used = own_cpu_seconds() - cpu_before;
    const double percent = used / (double(wall.elapsed()) / 1000.0) * 100.0;
    std::printf(
        "idle: dashboard shown, 3 idle services, %.1f s: %.3f s of processor time = %.3f %% of one core "
        "(goal < 0.5 %%)\n",
        double(wall.elapsed()) / 1000.0, used, percent);
    return 0;
}

// Starts `service` and turns the event loop until its output holds "FLOOD DONE"; prints what it took.
bool measure_flood(const ServiceFixture &service, const char *what)
{
    qint64 bytes = 0;
    qint64 entries = 0;
    QString tail;
    bool done = false;
    const QMetaObject::Connection counting = QObject::connect(
        &RunnerManager::get(), &RunnerManager::log_received, [&](const QString &path, const QString &entry) {
            if (path != service.path())
                return;
            bytes += entry.size();
            ++entries;
            tail = QString(tail + entry).right(32);
            done = done || tail.contains(QLatin1String("FLOOD DONE"));
        });

    // A timer due every 5 ms; the longest gap between two of its ticks, less 5 ms, is the longest stall.
    QElapsedTimer since_tick;
    qint64 longest = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longest = std::max(longest, since_tick.elapsed() - 5);
        since_tick.restart();
    });

    QElapsedTimer wall;
    wall.start();
    since_tick.start();
    ticker.start();
    RunnerManager::get().start_service(service.path());
    const bool finished = run_until([&] { return done; }, 300000);
    ticker.stop();
    QObject::disconnect(counting);
    const double seconds = double(wall.elapsed()) / 1000.0;
    std::printf(
        "flood (%s) while the dashboard shows: %s after %.2f s, %lld pieces of output (%.0f a second), "
        "%.1f MiB of text; longest event-loop stall %lld ms (goal < 100 ms)\n",
        what, finished ? "done" : "NOT DONE", seconds, static_cast<long long>(entries),
        double(entries) / seconds, double(bytes) / 1048576.0, static_cast<long long>(longest));
    RunnerManager::get().stop_service(service.path());
    return finished;
}

int bench_flood(int mebibytes, int lines)
{
    const int port = unused_port();
    ServiceFixture blocks(python_service(port, QStringLiteral(" --flood-mb %1").arg(mebibytes)));
    DeploymentInjector::register_deployment(
        {{"name", "flood"}, {"path", to_utf8(blocks.path())}, {"port", std::to_string(port)}});
    const QByteArray what = QStringLiteral("%1 MiB in blocks").arg(mebibytes).toUtf8();
    const bool blocks_done = measure_flood(blocks, what.constData());

    ServiceFixture single(QStringLiteral("/usr/bin/python3 lines.py %1").arg(lines));
    QFile script(QDir(single.path()).filePath(QStringLiteral("lines.py")));
    if (!script.open(QIODevice::WriteOnly) || script.write("import sys\n"
                                                           "for i in range(int(sys.argv[1])):\n"
                                                           "    sys.stdout.write('GET /item/%d 200\\n' % i)\n"
                                                           "    sys.stdout.flush()\n"
                                                           "sys.stdout.write('FLOOD DONE\\n')\n") < 0)
        return std::fprintf(stderr, "could not write the line writer\n"), 1;
    script.close();
    const QByteArray lines_what = QStringLiteral("%1 lines, each flushed").arg(lines).toUtf8();
    const bool lines_done = measure_flood(single, lines_what.constData());
    return blocks_done && lines_done ? 0 : 1;
}

// Installs a demo package into the systems root, as the installer leaves it.
bool install_demo(const QString &id)
{
    const QString target = QDir(ManifestManager::get_systems_root()).filePath(id);
    return !FileTree::copy_tree(PACKAGES + QLatin1Char('/') + id, target);
}

int bench_demo(int seconds)
{
    const QString apps = QDir(QDir::currentPath()).filePath(QStringLiteral("../HalvexApps"));
    if (!install_demo(QStringLiteral("vitrin")) || !install_demo(QStringLiteral("not-defteri")))
        return std::fprintf(stderr, "could not install the demo packages\n"), 1;
    const int shop_port = DeploymentInjector::find_available_port(18000);
    const QString shop = apps + QStringLiteral("/vitrin");
    const QString notes = apps + QStringLiteral("/not-defteri");
    try {
        DeploymentInjector::deploy(QStringLiteral("vitrin"), shop, QStringLiteral("PHP"),
                                   QString::number(shop_port), QStringLiteral("APP_ENV=demo\n"), false,
                                   QStringLiteral("/public"));
        const int notes_port = DeploymentInjector::find_available_port(shop_port + 1);
        DeploymentInjector::deploy(QStringLiteral("not-defteri"), notes, QStringLiteral("Python Script"),
                                   QString::number(notes_port), QStringLiteral("APP_ENV=demo\n"));
    } catch (const std::exception &error) {
        return std::fprintf(stderr, "deploy failed: %s\n", error.what()), 1;
    }
    RunnerManager::get().start_service(shop);
    RunnerManager::get().start_service(notes);
    if (!run_until([&] { return accepts(shop_port); }, 10000))
        return std::fprintf(stderr, "the PHP app did not come up\n"), 1;

    int answered = 0;
    QTimer requests;
    requests.setInterval(300);
    QObject::connect(&requests, &QTimer::timeout, [&] {
        auto *socket = new QTcpSocket();
        QObject::connect(socket, &QTcpSocket::connected,
                         [socket] { socket->write("GET / HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n"); });
        QObject::connect(socket, &QTcpSocket::disconnected, [socket, &answered] {
            ++answered;
            socket->deleteLater();
        });
        socket->connectToHost(QHostAddress::LocalHost, static_cast<quint16>(shop_port));
    });
    requests.start();
    run_for(seconds * 1000);
    requests.stop();
    std::printf("demo: %d pages served by the PHP app on port %d\n", answered, shop_port);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    qputenv("PATH", "/usr/bin:" + qgetenv("PATH")); // Debian's python, not a version manager's shim
    const QStringList args = app.arguments();
    auto option = [&](const QString &name, const QString &fallback) {
        const qsizetype at = args.indexOf(name);
        return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : fallback;
    };
    const QString mode = args.value(1);
    const int seconds = option(QStringLiteral("--seconds"), QStringLiteral("60")).toInt();
    const int flood_mb = option(QStringLiteral("--flood-mb"), QStringLiteral("100")).toInt();
    const int lines = option(QStringLiteral("--lines"), QStringLiteral("1000000")).toInt();
    const QString shot = option(QStringLiteral("--shot"), {});

    TempWorkdir work;
    if (!work.is_valid())
        return 1;
    application_setup::apply(app);
    MainWindow window;
    window.show();
    int rc = 2;
    if (mode == QLatin1String("idle"))
        rc = bench_idle(seconds);
    else if (mode == QLatin1String("flood"))
        rc = bench_flood(flood_mb, lines);
    else if (mode == QLatin1String("demo"))
        rc = bench_demo(seconds);
    else
        std::fprintf(
            stderr,
            "usage: bench_home idle|flood|demo [--seconds N] [--flood-mb N] [--lines N] [--shot FILE]\n");
    if (!shot.isEmpty())
        window.grab().save(shot);
    RunnerManager::get().cleanup();
    return rc;
}
