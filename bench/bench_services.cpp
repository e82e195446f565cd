// The services road under load, with figures to compare against the goals, each timed figure as
// median [min-max] over the rounds:
//   refresh  PageServices::refresh with 100 deployments, 10 of them running and sampled by the
//            runner meanwhile, until on screen (laid out and painted: page_bench.h) (goal < 30 ms),
//            and a rebuild in which every card is new
//   port     the deploy dialog's port check at a keystroke with 1,000 registry records (goal < 5 ms),
//            and, apart, naming the holder of a busy port, which the dialog does once the typing pauses
//   console  PageConsole showing a service that writes 100 MiB as fast as it can, once in lines of
//            1 KiB and once in short lines of 8 bytes: the longest lateness of a 10 ms timer (goal
//            < 100 ms) and the peak resident memory above the start (goal: within a few MiB of the
//            4 MiB cap of the view and as much of the runner)
//   console  the same with a service that writes one line of 100 MiB without a line break, then a
//            short line: the time until the view shows the short line, the longest timer lateness
//            (goal < 100 ms), the longest block of the view (at most console_rules::max_block_chars)
//   xvfb-run -a bench_services [--flood-mb N] [--line-mb N] [--rounds N]
//                  (the window system of the display, xcb under xvfb-run, as the page benchmarks; the
//                  offscreen platform without one; it stops without the program's font)

#include "core/deployment_injector.h"
#include "core/records.h"
#include "core/runner_manager.h"
#include "support/port_probe.h"
#include "support/process_memory.h"
#include "support/temp_workdir.h"
#include "ui/dialogs/deploy_dialog.h"
#include "ui/views/console/console_model.h"
#include "ui/views/console/console_rules.h"
#include "ui/views/console/page_console.h"
#include "ui/views/services/page_services.h"

#include "loop_watch.h"
#include "page_bench.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTcpServer>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

const QString SERVER = QStringLiteral(HALVEX_SOURCE_DIR "/tests/fixtures/runner/server.py");

bool wait_until(const std::function<bool()> &done, int timeout_ms = 300000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeout_ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

void write(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
}

// `count` records, the first `running` of them started with a command that just waits.
QStringList make_deployments(const TempWorkdir &work, int count, int running)
{
    Record list = Record::array();
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        const QString path = work.path(QStringLiteral("deployments/d%1").arg(i));
        const QString port = QString::number(20000 + i);
        const Record manifest = {{"name", "app"},
                                 {"runtime", "Python Script"},
                                 {"port", to_utf8(port)},
                                 {"doc_root", "/"},
                                 {"command", "sleep 600"}};
        write(path + QStringLiteral("/manifest.json"), QByteArray::fromStdString(manifest.dump(4)));
        list.push_back({{"name", to_utf8(QStringLiteral("app%1").arg(i))},
                        {"path", to_utf8(path)},
                        {"port", to_utf8(port)},
                        {"runtime", "Python Script"},
                        {"doc_root", "/"},
                        {"status", "stopped"}});
        paths << path;
    }
    write(QStringLiteral("deployments.json"), QByteArray::fromStdString(list.dump(4)));
    for (int i = 0; i < running; ++i)
        RunnerManager::get().start_service(paths[i]);
    return paths;
}

void bench_refresh(int rounds)
{
    TempWorkdir work;
    const QStringList paths = make_deployments(work, 100, 10);
    PageServices page;
    show_for_bench(page, 1200, 800);
    page.retranslate_ui();
    UiSettle settle;
    {
        QElapsedTimer clock;
        clock.start();
        settle.wait(clock);
    }
    // The runner's sampler has figures for the running cards before the rounds start.
    if (!wait_until([&] { return RunnerManager::get().last_usage(paths.first()).has_value(); }, 20000))
        std::printf("refresh  no figures of the running services came in\n");
    std::vector<double> building, on_screen;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        page.refresh();
        building.push_back(double(timer.nsecsElapsed()) / 1e6);
        on_screen.push_back(settle.wait(timer).on_screen_ms); // layout, painting, deleting the old cards
    }
    std::printf("refresh  100 deployments, 10 running, until on screen: %s (goal < 30 ms); building the"
                " cards %s; %d rounds\n",
                qPrintable(spread(on_screen)), qPrintable(spread(building)), rounds);
    // The runner's new figures reaching the running cards (every UsageMonitor::default_interval): the
    // cards take them in the signal, the layout and paint that follow are timed from there.
    std::vector<double> sampled;
    for (int i = 0; i < std::max(3, rounds / 4); ++i) {
        QElapsedTimer timer;
        bool arrived = false;
        const QMetaObject::Connection connection =
            QObject::connect(&RunnerManager::get(), &RunnerManager::usage_sampled, &page, [&] {
                timer.start();
                arrived = true;
            });
        const bool came = wait_until([&] { return arrived; }, 10000);
        QObject::disconnect(connection);
        if (!came)
            break;
        sampled.push_back(settle.wait(timer).on_screen_ms);
    }
    std::printf(
        "refresh  new figures of the 10 running cards, from the sample to on screen: %s; %zu samples\n",
        qPrintable(spread(sampled)), sampled.size());
    // A rebuild in which every card is new (the first fill, a language change, all states changed).
    std::vector<double> full;
    const int full_rounds = std::max(3, rounds / 4);
    for (int i = 0; i < full_rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        page.retranslate_ui();
        full.push_back(settle.wait(timer).on_screen_ms);
    }
    std::printf("refresh  every card new, until on screen: %s; %d rounds\n", qPrintable(spread(full)),
                full_rounds);
    RunnerManager::get().stop_all();
}

void bench_port_check(int rounds)
{
    TempWorkdir work;
    Record list = Record::array();
    for (int i = 0; i < 1000; ++i)
        list.push_back({{"name", "a"},
                        {"path", to_utf8(QStringLiteral("/d%1").arg(i))},
                        {"port", to_utf8(QString::number(10000 + i))}});
    write(QStringLiteral("deployments.json"), QByteArray::fromStdString(list.dump(4)));
    QDir().mkpath(work.systems_root() + QStringLiteral("/app"));
    DeployDialog dialog;
    const QString free_port = QString::number(DeploymentInjector::find_available_port(unused_port()));
    // Busy twice over: in the registry and listened on by this program.
    QTcpServer listener;
    listener.listen(QHostAddress::LocalHost, 0);
    const QString held_port = QString::number(listener.serverPort());
    std::vector<double> free_check, busy_check, held_check, holder;
    for (int i = 0; i < rounds; ++i) {
        const auto keystroke = [&](const QString &port, std::vector<double> &into) {
            QElapsedTimer timer;
            timer.start();
            dialog.port_field->setText(port); // one keystroke's check
            into.push_back(double(timer.nsecsElapsed()) / 1e6);
        };
        keystroke(free_port, free_check);
        keystroke(QStringLiteral("10500"), busy_check);
        keystroke(held_port, held_check);
        QElapsedTimer timer;
        timer.start();
        RunnerManager::get().port_conflict(held_port); // what the dialog does after the pause
        holder.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::printf("port     check at a keystroke with 1,000 records (goal < 5 ms), %d rounds: free %s, in the"
                " registry %s, listened on %s\n",
                rounds, qPrintable(spread(free_check)), qPrintable(spread(busy_check)),
                qPrintable(spread(held_check)));
    std::printf("port     naming the holder once the typing pauses (%d ms): %s\n",
                DeployDialog::holder_pause_ms, qPrintable(spread(holder)));
}

void bench_console(int flood_mb)
{
    TempWorkdir work;
    QDir().mkpath(work.systems_root() + QStringLiteral("/pyapp"));
    QFile::copy(SERVER, work.systems_root() + QStringLiteral("/pyapp/server.py"));
    const QString path = work.path(QStringLiteral("chatty"));
    const QString port = QString::number(DeploymentInjector::find_available_port(unused_port()));
    DeploymentInjector::deploy(QStringLiteral("pyapp"), path, QStringLiteral("Python Script"), port,
                               QString());
    PageConsole page;
    page.resize(1200, 800);
    page.show();
    page.retranslate_ui();
    page.set_target(path, QStringLiteral("Chatty"));
    RunnerManager &runner = RunnerManager::get();
    runner.start_service(path);
    if (!wait_until([&] { return page.view_text().contains(QStringLiteral("listening on")); })) {
        std::printf("console  the service did not start\n");
        return;
    }
    LoopWatch watch;
    QElapsedTimer flood;
    flood.start();
    runner.write_input(path, QStringLiteral("flood %1").arg(flood_mb));
    const bool done = wait_until([&] { return page.last_line() == QLatin1String("FLOOD DONE"); });
    const double seconds = double(flood.elapsed()) / 1000.0;
    const qint64 worst_late = watch.worst_late_ms();
    const double peak_mib = watch.peak_mib();
    runner.stop_service(path);
    std::printf("console  %d MiB in lines of 1 KiB taken in %s in %.1f s (%.0f MiB/s): longest timer "
                "lateness %lld ms (goal < 100 ms),"
                " peak memory %.1f MiB above the start (view cap %.0f MiB + runner cap %.0f MiB)\n",
                flood_mb, done ? "completely" : "NOT completely", seconds, flood_mb / seconds,
                static_cast<long long>(worst_late), peak_mib,
                double(PageConsole::VIEW_CAP_CHARS * 2) / 1048576.0,
                double(RunnerManager::LOG_CAP_BYTES) / 1048576.0);
}

// What a console run came to: whether the view's last line became the one awaited, in how many seconds,
// and the event loop's longest lateness and the peak memory meanwhile.
struct ConsoleRun {
    bool done = false;
    double seconds = 0;
    qint64 worst_late_ms = 0;
    double peak_mib = 0;
};

// Makes `path` a service that runs `command` (its manifest only: the runner reads it from there), shows
// it in `page` as `name`, starts it and waits until the view's last line is `last_line`; then stops it.
ConsoleRun run_in_console(PageConsole &page, const QString &path, const QString &name, const QString &command,
                          const QString &last_line)
{
    const Record manifest = {{"name", to_utf8(QFileInfo(path).fileName())},
                             {"runtime", "Python Script"},
                             {"port", "0"},
                             {"doc_root", "/"},
                             {"command", to_utf8(command)}};
    write(path + QStringLiteral("/manifest.json"), QByteArray::fromStdString(manifest.dump(4)));
    page.resize(1200, 800);
    page.show();
    page.retranslate_ui();
    page.set_target(path, name);
    RunnerManager &runner = RunnerManager::get();
    ConsoleRun run;
    LoopWatch watch;
    QElapsedTimer taken;
    taken.start();
    runner.start_service(path);
    run.done = wait_until([&] { return page.last_line() == last_line; });
    run.seconds = double(taken.elapsed()) / 1000.0;
    run.worst_late_ms = watch.worst_late_ms();
    run.peak_mib = watch.peak_mib();
    runner.stop_service(path);
    return run;
}

void bench_console_long_line(int line_mb)
{
    TempWorkdir work;
    PageConsole page;
    const ConsoleRun run = run_in_console(
        page, work.path(QStringLiteral("long-line")), QStringLiteral("Long line"),
        QStringLiteral("/usr/bin/python3 -c 'import sys; o = sys.stdout; o.write(\"x\" * (%1 << 20));"
                       " o.write(\"\\nafter the long line\\n\"); o.flush(); sys.stdin.read()'")
            .arg(line_mb),
        QStringLiteral("after the long line"));
    qsizetype longest = 0;
    const QAbstractItemModel *rows = page.model();
    for (int row = 0; row < rows->rowCount(); ++row)
        longest = std::max(longest, rows->data(rows->index(row, 0)).toString().size());
    std::printf("console  one line of %d MiB %s in %.1f s: longest timer lateness %lld ms (goal < 100 ms),"
                " longest row %lld characters (limit %lld), peak memory %.1f MiB above the start\n",
                line_mb, run.done ? "shown" : "NOT shown", run.seconds,
                static_cast<long long>(run.worst_late_ms), static_cast<long long>(longest),
                static_cast<long long>(console_rules::max_block_chars), run.peak_mib);
}

// A service that writes `flood_mb` MiB of short lines (7 characters and a line break), in large
// writes, then "FLOOD DONE": the per-line costs of the runner and the view, where bench_console
// measures the per-byte ones.
void bench_console_short_lines(int flood_mb)
{
    TempWorkdir work;
    PageConsole page;
    const ConsoleRun run =
        run_in_console(page, work.path(QStringLiteral("short-lines")), QStringLiteral("Short lines"),
                       QStringLiteral("/usr/bin/python3 -c 'import sys; o = sys.stdout.buffer;"
                                      " block = b\"line-x\\n\" * 8192\n"
                                      "for _ in range(%1 * 16): o.write(block)\n"
                                      "o.write(b\"FLOOD DONE\\n\"); o.flush(); sys.stdin.read()'")
                           .arg(flood_mb),
                       QStringLiteral("FLOOD DONE"));
    std::printf("console  %d MiB in lines of 8 bytes taken in %s in %.1f s (%.1f million lines a second):"
                " longest timer lateness %lld ms (goal < 100 ms), peak memory %.1f MiB above the start\n",
                flood_mb, run.done ? "completely" : "NOT completely", run.seconds,
                double(flood_mb) * 1048576.0 / 8.0 / run.seconds / 1e6,
                static_cast<long long>(run.worst_late_ms), run.peak_mib);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TempWorkdir look;
    if (!look.is_valid())
        return 1;
    apply_program_look(app, look.work());
    int flood_mb = 100;
    int line_mb = 100;
    int rounds = 20;
    bool console = true;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--flood-mb"))
            flood_mb = args[i + 1].toInt();
        if (args[i] == QLatin1String("--line-mb"))
            line_mb = args[i + 1].toInt();
        if (args[i] == QLatin1String("--rounds"))
            rounds = args[i + 1].toInt();
    }
    if (args.contains(QLatin1String("--no-console")))
        console = false;
    std::printf("platform %s, font %s\n", qPrintable(QGuiApplication::platformName()),
                qPrintable(QApplication::font().family()));
    bench_refresh(rounds);
    bench_port_check(rounds * 4);
    if (console) {
        bench_console(flood_mb);
        bench_console_short_lines(flood_mb);
        bench_console_long_line(line_mb);
    }
    RunnerManager::get().cleanup();
    return 0;
}
