// The console's tools over a full history, with figures to compare against the goals, each timed
// figure as median [min-max] over the rounds:
//   find     PageConsole holding a full history (the 4 MiB cap, in lines of about 70 characters of
//            the three streams): from a text typed into the find bar until every line is looked at
//            (the count final), and until that is on screen (laid out and painted: page_bench.h),
//            for plain text, plain text with case, a pattern, and a pattern that matches nothing
//            (goal < 50 ms)
//   filter   the same history: from a filter button until the rows it shows are on screen
//            (goal < 50 ms)
//   flood    a service writing 100 MiB of lines to both streams as fast as it can while the find bar
//            is open and counting: the longest lateness of a 10 ms timer (goal < 100 ms), the peak
//            resident memory above the start, and whether the count at the end is that of the rows held
//   xvfb-run -a bench_services_find [--rounds N] [--flood-mb N] [--shot FILE]
//            (--shot saves the page with the history, the times and the find bar shown as a PNG)
//            (the window system of the display, xcb under xvfb-run; the offscreen platform without
//            one; it stops without the program's font)

#include "core/records.h"
#include "core/runner_manager.h"
#include "support/process_memory.h"
#include "support/temp_workdir.h"
#include "ui/views/console/console_model.h"
#include "ui/views/console/console_rules.h"
#include "ui/views/console/page_console.h"

#include "loop_watch.h"
#include "page_bench.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

const QString HISTORY_PATH = QStringLiteral("/bench/find");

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

// The history of a busy web service: requests on standard output, a warning on standard error every
// tenth line, a message of the program every fiftieth; as many lines as the cap holds.
void fill(PageConsole &page)
{
    page.set_target(HISTORY_PATH, QStringLiteral("Find"));
    const qint64 start = QDateTime::currentMSecsSinceEpoch();
    qsizetype chars = 0;
    for (int i = 0; chars < PageConsole::VIEW_CAP_CHARS; ++i) {
        LogEntry entry{start + i, LogStream::Output, QString()};
        if (i % 50 == 0) {
            entry.stream = LogStream::Program;
            entry.text = QStringLiteral("System: health check %1 passed").arg(i);
        } else if (i % 10 == 0) {
            entry.stream = LogStream::Error;
            entry.text = QStringLiteral("WARNING slow query on table orders_%1 took %2 ms\n")
                             .arg(i % 97)
                             .arg(i % 1000);
        } else {
            entry.text = QStringLiteral("127.0.0.1 - GET /api/items/%1?page=%2 HTTP/1.1 status=%3 bytes=%4\n")
                             .arg(i)
                             .arg(i % 13)
                             .arg(i % 977 == 0 ? 503 : 200)
                             .arg(i * 7 % 65536);
        }
        chars += entry.text.size() + 1;
        page.on_entry(HISTORY_PATH, entry);
    }
    wait_until([&] { return !page.drawing_pending(); });
}

void bench_find(PageConsole &page, int rounds)
{
    page.open_find();
    struct Case {
        const char *label;
        QString needle;
        bool match_case;
        bool regex;
    };
    const std::vector<Case> cases = {
        {"plain, rare", QStringLiteral("status=503"), false, false},
        {"plain, on most lines", QStringLiteral("get /api"), false, false},
        {"plain with case", QStringLiteral("WARNING"), true, false},
        {"pattern", QStringLiteral("status=5\\d\\d|took 9\\d\\d ms"), false, true},
        {"pattern, no match", QStringLiteral("^zzz.*yyy$"), false, true},
    };
    std::printf("find     history of %lld rows, %.1f MiB held\n",
                static_cast<long long>(page.model()->rowCount()), double(page.held_chars() * 2) / 1048576.0);
    for (const Case &c : cases) {
        page.btn_find_case->setChecked(c.match_case);
        page.btn_find_regex->setChecked(c.regex);
        std::vector<double> counted;
        std::vector<double> shown;
        qsizetype count = 0;
        for (int i = 0; i < rounds; ++i) {
            page.find_field->setText(QString()); // from nothing each round
            UiSettle quiet;
            QElapsedTimer idle;
            idle.start();
            quiet.wait(idle);
            UiSettle settle;
            QElapsedTimer clock;
            clock.start();
            page.find_field->setText(c.needle);
            wait_until([&] { return page.find_done(); });
            counted.push_back(clock.nsecsElapsed() / 1e6);
            // Nothing left to draw once counted: on screen when counted.
            shown.push_back(std::max(counted.back(), settle.wait(clock).on_screen_ms));
            count = page.find_count();
        }
        std::printf("find     %-22s %7lld matches: counted in %s, on screen in %s (goal < 50 ms)\n", c.label,
                    static_cast<long long>(count), qPrintable(spread(counted)), qPrintable(spread(shown)));
    }
    page.close_find();
}

void bench_filters(PageConsole &page, int rounds)
{
    const std::vector<std::pair<const char *, QPushButton *>> buttons = {{"errors", page.btn_errors},
                                                                         {"program", page.btn_program},
                                                                         {"output", page.btn_output},
                                                                         {"all", page.btn_all}};
    for (const auto &[label, button] : buttons) {
        std::vector<double> shown;
        int rows = 0;
        for (int i = 0; i < rounds; ++i) {
            page.btn_all->click();
            UiSettle quiet;
            QElapsedTimer idle;
            idle.start();
            quiet.wait(idle);
            if (button == page.btn_all)
                page.btn_errors->click(), quiet.wait(idle);
            UiSettle settle;
            QElapsedTimer clock;
            clock.start();
            button->click();
            shown.push_back(settle.wait(clock).on_screen_ms);
            rows = page.model()->rowCount();
        }
        std::printf("filter   to %-8s %7d rows: on screen in %s (goal < 50 ms)\n", label, rows,
                    qPrintable(spread(shown)));
    }
}

void bench_flood(int flood_mb)
{
    TempWorkdir work;
    const QString path = work.path(QStringLiteral("flood"));
    QDir().mkpath(path);
    // Blocks of 64 request lines on standard output and 8 warnings on standard error, in turn.
    const QString script = path + QStringLiteral("/flood.py");
    QFile file(script);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(
        QStringLiteral(
            "import sys\n"
            "out, err = sys.stdout.buffer, sys.stderr.buffer\n"
            "lines = b''.join(b'127.0.0.1 - GET /api/items/%d HTTP/1.1 status=%d\\n' % (i, 503 if i % 61 == 0"
            " else 200) for i in range(64))\n"
            "warnings = b'WARNING slow query took 912 ms\\n' * 8\n"
            "written = 0\n"
            "while written < %1 * 1048576:\n"
            "    out.write(lines); out.flush(); err.write(warnings); err.flush()\n"
            "    written += len(lines) + len(warnings)\n"
            "out.write(b'FLOOD DONE\\n'); out.flush()\n"
            "sys.stdin.read()\n")
            .arg(flood_mb)
            .toUtf8());
    file.close();
    const Record manifest = {{"name", "flood"},
                             {"runtime", "Python Script"},
                             {"port", "0"},
                             {"doc_root", "/"},
                             {"command", to_utf8(QStringLiteral("/usr/bin/python3 -u ") + script)}};
    QFile manifest_file(path + QStringLiteral("/manifest.json"));
    if (!manifest_file.open(QIODevice::WriteOnly))
        return;
    manifest_file.write(QByteArray::fromStdString(manifest.dump(4)));
    manifest_file.close();

    PageConsole page;
    show_for_bench(page, 1200, 800);
    page.retranslate_ui();
    page.set_target(path, QStringLiteral("Flood"));
    page.open_find();
    page.find_field->setText(QStringLiteral("status=503"));
    RunnerManager &runner = RunnerManager::get();
    double seconds = 0;
    bool done = false;
    LoopWatch watch;
    {
        QElapsedTimer taken;
        taken.start();
        runner.start_service(path);
        // The two streams are read apart: warnings may come after the last line of standard output.
        done = wait_until([&] {
            const std::deque<qint64> &shown = page.model()->shown();
            const console_rules::ConsoleLines &held = page.model()->lines();
            for (auto it = shown.rbegin(); it != shown.rend() && it - shown.rbegin() < 64; ++it) {
                if (held.line(*it).text == QLatin1String("FLOOD DONE"))
                    return true;
            }
            return false;
        });
        wait_until([&] { return page.find_done(); });
        seconds = double(taken.elapsed()) / 1000.0;
    }
    // What the count should be: the rows held that hold the text.
    qsizetype expected = 0;
    const console_rules::ConsoleLines &lines = page.model()->lines();
    for (qint64 number = lines.first_number(); number < lines.end_number(); ++number)
        expected += lines.line(number).text.count(QStringLiteral("status=503"));
    std::printf(
        "flood    %d MiB of both streams with the find bar open %s in %.1f s: longest timer lateness"
        " %lld ms (goal < 100 ms), peak memory %.1f MiB above the start, %.1f MiB held, count %lld of %lld"
        " (%s)\n",
        flood_mb, done ? "taken completely" : "NOT taken completely", seconds,
        static_cast<long long>(watch.worst_late_ms()), watch.peak_mib(),
        double(page.held_chars() * 2) / 1048576.0, static_cast<long long>(page.find_count()),
        static_cast<long long>(expected), page.find_count() == expected ? "right" : "WRONG");
    runner.stop_service(path);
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
    int rounds = 10;
    int flood_mb = 100;
    QString shot;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--rounds"))
            rounds = args[i + 1].toInt();
        if (args[i] == QLatin1String("--flood-mb"))
            flood_mb = args[i + 1].toInt();
        if (args[i] == QLatin1String("--shot"))
            shot = args[i + 1];
    }
    std::printf("platform %s, font %s\n", qPrintable(QGuiApplication::platformName()),
                qPrintable(QApplication::font().family()));
    {
        PageConsole page;
        show_for_bench(page, 1200, 800);
        page.retranslate_ui();
        fill(page);
        if (!shot.isEmpty()) {
            page.set_times_shown(true);
            page.open_find();
            page.find_field->setText(QStringLiteral("status=503"));
            wait_until([&] { return page.find_done(); });
            UiSettle settle;
            QElapsedTimer clock;
            clock.start();
            settle.wait(clock);
            page.grab().save(shot);
            page.close_find();
            page.set_times_shown(false);
        }
        bench_find(page, rounds);
        bench_filters(page, rounds);
    }
    bench_flood(flood_mb);
    RunnerManager::get().cleanup();
    return 0;
}
