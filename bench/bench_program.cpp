// The program as a user feels it, beside a bare Qt Widgets program (bench/bare_window.cpp) measured in the
// same run, round by round with alternating order:
//   first frame   from the launch to the first painted frame of the first window (the splash; the bare
//                 program's only window). Goal: at most 1.5 x the bare program.
//   main window   from the end of the splash's fixed 1.62 s count (the program says when the count
//                 started: "[Startup] count start splash") to the main window's first frame: what is left
//                 of building and showing the main window once the count is over. Shown beside the bare
//                 program's launch to first frame.
//   usable        from the launch to the main window's first frame, the splash's count included, and the
//                 same less the splash's count; beside the bare program's launch to first frame (its
//                 window has the main window's size, 1280 x 800). Goal: without the splash as short as
//                 the bare program.
//   memory        resident (VmRSS), proportional (Pss) and anonymous memory after --idle-s seconds
//                 (default 10) idle on the dashboard. Goal: resident at most 1.5 x the bare program.
// Needs an X display and a session bus: run it through bench/run_program_bench.sh. Each launch gets a
// private home, settings (a signed-in profile that skips the wizard) and working directory.
//   bench_program [--rounds N] [--idle-s N] [--program PATH]

#include "paired_rounds.h"
#include "proc_status.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

constexpr double SPLASH_COUNT_MS = 1620;

qint64 steady_ns()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct Launch {
    double first_frame_ms = 0; // launch to the first window's first frame
    double main_ms = 0;        // the splash count's end to the main window's first frame
    double usable_ms = 0;      // launch to the last window's first frame, the splash count included
    long rss_kib = 0;
    long pss_kib = 0;
    long anon_kib = 0;
};

// Starts `program`, waits for the first-frame lines named in `windows` (in order), idles, reads memory.
Launch run_once(const QString &program, const QStringList &windows, bool halvex, int idle_s)
{
    QTemporaryDir profile;
    for (const char *sub : {"home", "config/Kormen", "runtime", "work"})
        QDir().mkpath(profile.filePath(QString::fromLatin1(sub)));
    QFile::setPermissions(profile.filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile ini(profile.filePath(QStringLiteral("config/Kormen/Halvex_Dev.ini")));
    if (!ini.open(QIODevice::WriteOnly))
        qFatal("cannot write the settings");
    ini.write("[General]\nsetup_complete=true\nuser_name=Bench\nlanguage=en\n");
    ini.close();

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), profile.filePath(QStringLiteral("home")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), profile.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), profile.filePath(QStringLiteral("runtime")));
    environment.insert(QStringLiteral("HALVEX_FRAME_TRACE"), QStringLiteral("1"));
    if (!halvex)
        environment.remove(QStringLiteral("HALVEX_PORTAL_URL"));
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(profile.filePath(QStringLiteral("work")));
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);

    const qint64 launched = steady_ns();
    process.start(program, {});
    QList<qint64> frames;
    qint64 count_start = 0;
    QElapsedTimer limit;
    limit.start();
    QByteArray pending;
    while (frames.size() < windows.size() && limit.elapsed() < 60000) {
        process.waitForReadyRead(100);
        pending += process.readAllStandardOutput();
        int end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QList<QByteArray> words = pending.left(end).trimmed().split(' ');
            pending.remove(0, end + 1);
            if (words.size() != 5 || words[0] != "[Startup]")
                continue;
            if (words[1] == "count" && words[2] == "start")
                count_start = words[4].toLongLong();
            else if (words[1] == "first" && words[3] == windows[frames.size()].toUtf8())
                frames << words[4].toLongLong();
        }
        if (process.state() == QProcess::NotRunning)
            qFatal("%s ended before its window showed", qPrintable(program));
    }
    if (frames.size() < windows.size())
        qFatal("%s: no first frame of %s", qPrintable(program), qPrintable(windows.join(QLatin1Char(','))));

    Launch launch;
    launch.first_frame_ms = (frames.first() - launched) / 1e6;
    if (frames.size() > 1) {
        // A build that does not say when the count started (an older one, through --program): from
        // the splash's first frame, which comes a little after the count's start.
        if (count_start == 0)
            count_start = frames.first();
        launch.main_ms = (frames.last() - count_start) / 1e6 - SPLASH_COUNT_MS;
    }
    launch.usable_ms = (frames.last() - launched) / 1e6;
    // Idle as a user who looks at the window: the bench sleeps, the program's event loop runs.
    QThread::sleep(idle_s);
    process.readAllStandardOutput();
    launch.rss_kib = status_kib(process.processId(), "VmRSS:");
    launch.pss_kib = rollup_kib(process.processId(), "Pss:");
    launch.anon_kib = rollup_kib(process.processId(), "Anonymous:");
    process.terminate();
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(5000);
    }
    return launch;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int rounds = 5;
    int idle_s = 10;
    QString halvex = QStringLiteral(HALVEX_BINARY_DIR "/halvex");
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--rounds"))
            rounds = std::max(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--idle-s"))
            idle_s = std::max(0, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--program"))
            halvex = args[i + 1]; // another build of the program, to compare builds
    }
    const QString bare = QStringLiteral(HALVEX_BINARY_DIR "/bench/bare_window");

    PairedRounds first_frame, main_window, memory, usable, usable_bare, pss, anon;
    for (int round = 0; round < rounds; ++round) {
        Launch ours, theirs;
        alternate(
            round,
            [&] {
                ours =
                    run_once(halvex, {QStringLiteral("splash"), QStringLiteral("main_window")}, true, idle_s);
            },
            [&] { theirs = run_once(bare, {QStringLiteral("bare")}, false, idle_s); });
        first_frame.add(ours.first_frame_ms, theirs.first_frame_ms);
        main_window.add(ours.main_ms, theirs.first_frame_ms);
        memory.add(ours.rss_kib, theirs.rss_kib);
        usable.add(ours.usable_ms, theirs.first_frame_ms);
        usable_bare.add(ours.usable_ms - SPLASH_COUNT_MS, theirs.first_frame_ms);
        pss.add(ours.pss_kib, theirs.pss_kib);
        anon.add(ours.anon_kib, theirs.anon_kib);
        std::printf("round %d (%s first): halvex first frame %.1f ms, main window %.1f ms, usable %.1f ms"
                    " (%.1f ms less the splash count), RSS %ld KiB, PSS %ld KiB, anonymous %ld KiB; "
                    "bare first frame %.1f ms, RSS %ld KiB, PSS %ld KiB, anonymous %ld KiB\n",
                    round + 1, round % 2 == 0 ? "halvex" : "bare", ours.first_frame_ms, ours.main_ms,
                    ours.usable_ms, ours.usable_ms - SPLASH_COUNT_MS, ours.rss_kib, ours.pss_kib,
                    ours.anon_kib, theirs.first_frame_ms, theirs.rss_kib, theirs.pss_kib, theirs.anon_kib);
    }
    const auto kib_spread = [](const std::vector<double> &values) {
        const auto [low, high] = std::minmax_element(values.begin(), values.end());
        return QStringLiteral("%1 KiB [%2-%3]")
            .arg(PairedRounds::median(values), 0, 'f', 0)
            .arg(*low, 0, 'f', 0)
            .arg(*high, 0, 'f', 0);
    };
    std::printf("halvex: usable %.1f ms from the launch with the splash's count, %.1f ms without it;"
                " RSS %s, PSS %s, anonymous %s\n",
                PairedRounds::median(usable.ours), PairedRounds::median(usable_bare.ours),
                qPrintable(kib_spread(memory.ours)), qPrintable(kib_spread(pss.ours)),
                qPrintable(kib_spread(anon.ours)));
    std::printf("bare:   first frame %.1f ms; RSS %s, PSS %s, anonymous %s\n",
                PairedRounds::median(first_frame.theirs), qPrintable(kib_spread(memory.theirs)),
                qPrintable(kib_spread(pss.theirs)), qPrintable(kib_spread(anon.theirs)));
    std::printf("halvex / bare per round: usable with the splash %s, without it %s (goal <= 1), PSS %s,"
                " anonymous %s\n",
                qPrintable(usable.ratio_summary()), qPrintable(usable_bare.ratio_summary()),
                qPrintable(pss.ratio_summary()), qPrintable(anon.ratio_summary()));
    std::printf("medians over %d rounds: halvex first frame %.1f ms, main window %.1f ms after the splash "
                "count's end, "
                "RSS %.0f KiB; bare first frame %.1f ms, RSS %.0f KiB\n",
                rounds, PairedRounds::median(first_frame.ours), PairedRounds::median(main_window.ours),
                PairedRounds::median(memory.ours), PairedRounds::median(first_frame.theirs),
                PairedRounds::median(memory.theirs));
    std::printf(
        "halvex / bare per round: first frame %s (goal <= 1.5), main window build %s, memory after %d s "
        "idle %s (goal <= 1.5)\n",
        qPrintable(first_frame.ratio_summary()), qPrintable(main_window.ratio_summary()), idle_s,
        qPrintable(memory.ratio_summary()));
    return 0;
}
