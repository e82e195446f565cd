// The services road under load, with figures to compare against the goals:
//   refresh  PageServices::refresh with 100 deployments, 10 of them running (goal < 30 ms), and a
//            rebuild in which every card is new
//   port     the deploy dialog's port check at a keystroke with 1,000 registry records (goal < 5 ms)
//   console  PageConsole showing a service that writes 100 MiB as fast as it can: the longest
//            lateness of a 10 ms timer (goal < 100 ms) and the peak resident memory above the start
//            (goal: within a few MiB of the 4 MiB cap of the view and as much of the runner)
//   console  the same with a service that writes one line of 100 MiB without a line break, then a
//            short line: the time until the view shows the short line, the longest timer lateness
//            (goal < 100 ms), the longest block of the view (at most console_rules::max_block_chars)
//   bench_services [--flood-mb N] [--line-mb N] [--rounds N]
//                  (runs on the offscreen platform unless told otherwise)

#include "core/deployment_injector.h"
#include "core/records.h"
#include "core/runner_manager.h"
#include "support/port_probe.h"
#include "support/process_memory.h"
#include "support/temp_workdir.h"
#include "ui/dialogs/deploy_dialog.h"
#include "ui/views/console/console_rules.h"
#include "ui/views/console/page_console.h"
#include "ui/views/services/page_services.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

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
    make_deployments(work, 100, 10);
    PageServices page;
    page.resize(1200, 800);
    page.show();
    page.retranslate_ui();
    QCoreApplication::processEvents();
    double total = 0;
    double building = 0;
    qint64 worst = 0;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        page.refresh();
        building += double(timer.nsecsElapsed());
        QCoreApplication::processEvents(); // layout, painting and the deletion of the old cards
        const qint64 ns = timer.nsecsElapsed();
        total += double(ns);
        worst = std::max(worst, ns);
    }
    std::printf(
        "refresh  100 deployments, 10 running: %.2f ms mean (%.2f ms building the cards, the rest laying out,"
        " painting and deleting), %.2f ms worst over %d (goal < 30 ms)\n",
        total / rounds / 1e6, building / rounds / 1e6, double(worst) / 1e6, rounds);
    // A rebuild in which every card is new (the first fill, a language change, all states changed).
    double full = 0;
    const int full_rounds = std::max(1, rounds / 4);
    for (int i = 0; i < full_rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        page.retranslate_ui();
        QCoreApplication::processEvents();
        full += double(timer.nsecsElapsed());
    }
    std::printf("refresh  every card new: %.2f ms mean over %d\n", full / full_rounds / 1e6, full_rounds);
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
    double total = 0;
    qint64 worst = 0;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        dialog.port_field->setText(i % 2 ? free_port : QStringLiteral("10500")); // one keystroke's check
        const qint64 ns = timer.nsecsElapsed();
        total += double(ns);
        worst = std::max(worst, ns);
    }
    std::printf("port     check with 1,000 records: %.3f ms mean, %.3f ms worst over %d (goal < 5 ms)\n",
                total / rounds / 1e6, double(worst) / 1e6, rounds);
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
    const qint64 base = resident_kib();
    qint64 peak = base;
    qint64 worst_late = 0;
    QElapsedTimer since;
    since.start();
    qint64 last = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(10);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = since.elapsed();
        worst_late = std::max(worst_late, now - last - 10);
        last = now;
        peak = std::max(peak, resident_kib());
    });
    tick.start();
    QElapsedTimer flood;
    flood.start();
    runner.write_input(path, QStringLiteral("flood %1").arg(flood_mb));
    // The last line of the view, read without copying the whole text.
    const auto last_line = [&] { return page.log_view->document()->lastBlock().previous().text(); };
    const bool done = wait_until([&] { return last_line() == QLatin1String("FLOOD DONE"); });
    const double seconds = double(flood.elapsed()) / 1000.0;
    tick.stop();
    runner.stop_service(path);
    std::printf(
        "console  %d MiB taken in %s in %.1f s (%.0f MiB/s): longest timer lateness %lld ms (goal < 100 ms),"
        " peak memory %.1f MiB above the start (view cap %.0f MiB + runner cap %.0f MiB)\n",
        flood_mb, done ? "completely" : "NOT completely", seconds, flood_mb / seconds,
        static_cast<long long>(worst_late), double(peak - base) / 1024.0,
        double(PageConsole::VIEW_CAP_CHARS * 2) / 1048576.0,
        double(RunnerManager::LOG_CAP_BYTES) / 1048576.0);
}

// Peak resident memory and the longest lateness of a 10 ms timer while it lives.
class Watch {
public:
    Watch() : _base(resident_kib()), _peak(_base)
    {
        _since.start();
        _tick.setTimerType(Qt::PreciseTimer);
        _tick.setInterval(10);
        QObject::connect(&_tick, &QTimer::timeout, [this] {
            const qint64 now = _since.elapsed();
            _worst_late = std::max(_worst_late, now - _last - 10);
            _last = now;
            _peak = std::max(_peak, resident_kib());
        });
        _tick.start();
    }
    qint64 worst_late_ms() const { return _worst_late; }
    double peak_mib() const { return double(_peak - _base) / 1024.0; }

private:
    qint64 _base;
    qint64 _peak;
    qint64 _worst_late = 0;
    qint64 _last = 0;
    QElapsedTimer _since;
    QTimer _tick;
};

void bench_console_long_line(int line_mb)
{
    TempWorkdir work;
    const QString path = work.path(QStringLiteral("long-line"));
    const Record manifest = {
        {"name", "long-line"},
        {"runtime", "Python Script"},
        {"port", "0"},
        {"doc_root", "/"},
        {"command",
         to_utf8(
             QStringLiteral("/usr/bin/python3 -c 'import sys; o = sys.stdout; o.write(\"x\" * (%1 << 20));"
                            " o.write(\"\\nafter the long line\\n\"); o.flush(); sys.stdin.read()'")
                 .arg(line_mb))}};
    write(path + QStringLiteral("/manifest.json"), QByteArray::fromStdString(manifest.dump(4)));
    PageConsole page;
    page.resize(1200, 800);
    page.show();
    page.retranslate_ui();
    page.set_target(path, QStringLiteral("Long line"));
    RunnerManager &runner = RunnerManager::get();
    QTextDocument *document = page.log_view->document();
    const auto last_line = [&] { return document->lastBlock().previous().text(); };
    double seconds = 0;
    bool done = false;
    Watch watch;
    {
        QElapsedTimer taken;
        taken.start();
        runner.start_service(path);
        done = wait_until([&] { return last_line() == QLatin1String("after the long line"); });
        seconds = double(taken.elapsed()) / 1000.0;
    }
    runner.stop_service(path);
    int longest = 0;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        longest = std::max(longest, block.length() - 1);
    std::printf("console  one line of %d MiB %s in %.1f s: longest timer lateness %lld ms (goal < 100 ms),"
                " longest block %d characters (limit %lld), peak memory %.1f MiB above the start\n",
                line_mb, done ? "shown" : "NOT shown", seconds, static_cast<long long>(watch.worst_late_ms()),
                longest, static_cast<long long>(console_rules::max_block_chars), watch.peak_mib());
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int flood_mb = 100;
    int line_mb = 100;
    int rounds = 50;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--flood-mb"))
            flood_mb = args[i + 1].toInt();
        if (args[i] == QLatin1String("--line-mb"))
            line_mb = args[i + 1].toInt();
        if (args[i] == QLatin1String("--rounds"))
            rounds = args[i + 1].toInt();
    }
    bench_refresh(rounds);
    bench_port_check(rounds * 4);
    bench_console(flood_mb);
    bench_console_long_line(line_mb);
    RunnerManager::get().cleanup();
    return 0;
}
