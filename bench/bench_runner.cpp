// Service runner beside pm2, for the same server.py (tests/fixtures/runner/server.py):
//   start  from the start request until the port accepts a connection
//   stop   from the stop request until the port can be taken again
//   ingest from the start request until 100 MiB of output have been taken in
// pm2 is driven through its programmatic API (bench/pm2_driver.js), connected once, so its command
// line's start-up is not counted. Every round runs both sides; which side goes first alternates, the
// ratios are taken within each round and reported as median, min and max. Memory is read after every
// round (resident now and the peak so far: the runner's bench process, pm2's daemon), so that growth
// over the rounds shows, and the peak at the end.
// Not the same work: pm2 writes the service's output to a log file, the runner keeps up to 4 MiB of
// it per service in memory for the console; pm2's stop sends SIGINT and waits for the script to exit,
// the runner's stop asks the whole process tree to end (SIGTERM), gives it the stop grace (2 s by
// default) before it ends what is left by force, then waits until the port is free.
// Run it through bench/runner.sh, which builds it, installs pm2 into the build folder and passes
// --pm2 <pm2 package folder>. Without --pm2 only the runner is measured.
//   bench_runner [--pm2 PATH] [--rounds N] [--flood-mb N]

#include "core/records.h"
#include "core/runner_manager.h"
#include "core/tcp_port.h"
#include "paired_rounds.h"
#include "proc_status.h"
#include "support/port_probe.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

const QString SERVER = QStringLiteral(HALVEX_SOURCE_DIR "/tests/fixtures/runner/server.py");
const QString PYTHON = QStringLiteral("/usr/bin/python3");

// Keeps the event loop turning (the runner reads its children's output there) until `done` holds.
bool wait_until(const std::function<bool()> &done, int timeout_ms = 120000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeout_ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

struct Timings {
    double start_ms = 0;
    double stop_ms = 0;
    double ingest_ms = 0;
};

// Resident memory of a process now and its peak so far, in KiB.
struct Memory {
    long rss_kib = -1;
    long peak_kib = -1;
};

Memory memory_of(qint64 pid)
{
    return {status_kib(pid, "VmRSS:"), status_kib(pid, "VmHWM:")};
}

void write_manifest(const QString &folder, int port, const QString &extra)
{
    const ServiceManifest manifest = {
        {"name", "bench"},
        {"runtime", "Python Script"},
        {"port", std::to_string(port)},
        {"doc_root", "/"},
        {"command", to_utf8(QStringLiteral("python server.py --port %1%2").arg(port).arg(extra))}};
    QFile file(QDir(folder).filePath(QStringLiteral("manifest.json")));
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write the manifest");
    file.write(QByteArray::fromStdString(manifest.dump(4, ' ', true)));
}

// The runner of this program, on folders with a manifest each.
class RunnerSide {
public:
    RunnerSide()
    {
        _folder = _dir.filePath(QStringLiteral("app"));
        QDir().mkpath(_folder);
        QFile::copy(SERVER, _folder + QStringLiteral("/server.py"));
        _chatty = _dir.filePath(QStringLiteral("chatty"));
        QDir().mkpath(_chatty);
        QFile::copy(SERVER, _chatty + QStringLiteral("/server.py"));
        QObject::connect(_runner, &RunnerManager::log_received, _runner,
                         [this](const QString &path, const QString &entry) {
                             if (path == _chatty && entry.contains(QStringLiteral("FLOOD DONE")))
                                 _flood_done = true;
                         });
    }

    Timings round(int flood_mb)
    {
        Timings timings;
        const int port = unused_port();
        write_manifest(_folder, port, {});
        QElapsedTimer timer;
        timer.start();
        _runner->start_service(_folder);
        if (!wait_until([&] { return accepts(port, 100); }))
            qFatal("runner: service did not come up");
        timings.start_ms = timer.nsecsElapsed() / 1e6;

        timer.restart();
        _runner->stop_service(_folder);
        if (!wait_until([&] { return !tcp_port::is_taken(port); }))
            qFatal("runner: port stayed taken");
        timings.stop_ms = timer.nsecsElapsed() / 1e6;

        // Ingest: the service prints flood_mb MiB before it listens.
        const int flood_port = unused_port();
        write_manifest(_chatty, flood_port, QStringLiteral(" --flood-mb %1").arg(flood_mb));
        _flood_done = false;
        timer.restart();
        _runner->start_service(_chatty);
        if (!wait_until([&] { return _flood_done; }))
            qFatal("runner: flood did not arrive");
        timings.ingest_ms = timer.nsecsElapsed() / 1e6;
        _runner->stop_service(_chatty);
        return timings;
    }

    Memory now() const { return memory_of(QCoreApplication::applicationPid()); }

    QString memory() const
    {
        return QStringLiteral("bench process peak RSS %1 KiB (the runner, its history of at most %2 KiB per "
                              "service, and this harness)")
            .arg(status_kib(QCoreApplication::applicationPid(), "VmHWM:"))
            .arg(RunnerManager::LOG_CAP_BYTES / 1024);
    }

private:
    RunnerManager *_runner = &RunnerManager::get();
    QTemporaryDir _dir;
    QString _folder;
    QString _chatty;
    bool _flood_done = false;
};

// pm2 through its programmatic API, one connection for the whole run.
class Pm2Side {
public:
    explicit Pm2Side(const QString &package)
    {
        _script = _dir.filePath(QStringLiteral("server.py"));
        QFile::copy(SERVER, _script);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PM2_HOME"), _home.path());
        _driver.setProcessEnvironment(environment);
        _driver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        _driver.start(QStringLiteral("node"),
                      {QStringLiteral(HALVEX_SOURCE_DIR "/bench/pm2_driver.js"), package});
        expect_ok("connect");
    }

    ~Pm2Side()
    {
        request(QJsonObject{{QStringLiteral("op"), QStringLiteral("kill")}});
        _driver.waitForFinished(10000);
    }

    Timings round(int flood_mb)
    {
        Timings timings;
        const int port = unused_port();
        QElapsedTimer timer;
        timer.start();
        start(QStringLiteral("bench"), {QStringLiteral("--port"), QString::number(port)},
              _dir.filePath(QStringLiteral("bench.log")));
        if (!wait_until([&] { return accepts(port, 100); }))
            qFatal("pm2: service did not come up");
        timings.start_ms = timer.nsecsElapsed() / 1e6;

        timer.restart();
        named("stop", QStringLiteral("bench"));
        if (!wait_until([&] { return !tcp_port::is_taken(port); }))
            qFatal("pm2: port stayed taken");
        timings.stop_ms = timer.nsecsElapsed() / 1e6;
        named("delete", QStringLiteral("bench"));

        const QString out_log = _dir.filePath(QStringLiteral("out.log"));
        QFile::remove(out_log);
        const qint64 expected = qint64(flood_mb) * 1024 * 1024;
        timer.restart();
        start(QStringLiteral("chatty"),
              {QStringLiteral("--port"), QString::number(unused_port()), QStringLiteral("--flood-mb"),
               QString::number(flood_mb)},
              out_log);
        const bool arrived = wait_until([&] {
            if (QFileInfo(out_log).size() < expected)
                return false;
            QFile file(out_log);
            if (!file.open(QIODevice::ReadOnly))
                return false;
            file.seek(std::max<qint64>(0, file.size() - 64));
            return file.readAll().contains("FLOOD DONE");
        });
        if (!arrived)
            qFatal("pm2: flood did not arrive");
        timings.ingest_ms = timer.nsecsElapsed() / 1e6;
        named("delete", QStringLiteral("chatty"));
        return timings;
    }

    qint64 daemon_pid() const
    {
        QFile file(_home.filePath(QStringLiteral("pm2.pid")));
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : -1;
    }

    Memory now() const { return memory_of(daemon_pid()); }

    QString memory() const
    {
        const qint64 pid = daemon_pid();
        return QStringLiteral("daemon peak RSS %1 KiB (output goes to a log file, not kept in memory)")
            .arg(status_kib(pid, "VmHWM:"));
    }

private:
    void start(const QString &name, const QStringList &arguments, const QString &log)
    {
        QJsonObject object{{QStringLiteral("op"), QStringLiteral("start")},
                           {QStringLiteral("name"), name},
                           {QStringLiteral("script"), _script},
                           {QStringLiteral("interpreter"), PYTHON},
                           {QStringLiteral("args"), QJsonArray::fromStringList(arguments)},
                           {QStringLiteral("out"), log},
                           {QStringLiteral("err"), QString(log + QStringLiteral(".err"))}};
        request(object);
        expect_ok("start");
    }

    void named(const char *op, const QString &name)
    {
        request(QJsonObject{{QStringLiteral("op"), QString::fromLatin1(op)}, {QStringLiteral("name"), name}});
        expect_ok(op);
    }

    void request(const QJsonObject &object)
    {
        _driver.write(QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n');
    }

    void expect_ok(const char *what)
    {
        if (!wait_until([&] { return _driver.canReadLine() || _driver.state() == QProcess::NotRunning; }))
            qFatal("pm2: no answer to %s", what);
        const QByteArray line = _driver.readLine().trimmed();
        if (line != "ok")
            qFatal("pm2: %s failed: %s", what, line.constData());
    }

    QTemporaryDir _dir;
    QTemporaryDir _home;
    QString _script;
    QProcess _driver;
};

void print_side(const char *name, const std::vector<double> &values, const char *what)
{
    std::printf("  %-7s %s median %.1f ms\n", name, what, PairedRounds::median(values));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // "python" must be Debian's interpreter, as for pm2 below.
    qputenv("PATH", "/usr/bin:" + qgetenv("PATH"));

    QString pm2_package;
    int rounds = 5;
    int flood_mb = 100;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--pm2"))
            pm2_package = args[i + 1];
        else if (args[i] == QLatin1String("--rounds"))
            rounds = std::max(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--flood-mb"))
            flood_mb = args[i + 1].toInt();
    }

    RunnerSide ours;
    std::unique_ptr<Pm2Side> theirs;
    if (!pm2_package.isEmpty())
        theirs = std::make_unique<Pm2Side>(pm2_package);

    PairedRounds start, stop, ingest;
    for (int round = 0; round < rounds; ++round) {
        Timings mine, pm2;
        if (theirs)
            alternate(
                round, [&] { mine = ours.round(flood_mb); }, [&] { pm2 = theirs->round(flood_mb); });
        else
            mine = ours.round(flood_mb);
        start.add(mine.start_ms, pm2.start_ms);
        stop.add(mine.stop_ms, pm2.stop_ms);
        ingest.add(mine.ingest_ms, pm2.ingest_ms);
        const Memory our_memory = ours.now();
        std::printf("round %d%s: runner start %.1f / stop %.1f / ingest %.1f ms, RSS %ld KiB (peak %ld)",
                    round + 1, theirs ? (round % 2 == 0 ? " (runner first)" : " (pm2 first)") : "",
                    mine.start_ms, mine.stop_ms, mine.ingest_ms, our_memory.rss_kib, our_memory.peak_kib);
        if (theirs) {
            const Memory their_memory = theirs->now();
            std::printf("; pm2 start %.1f / stop %.1f / ingest %.1f ms, daemon RSS %ld KiB (peak %ld)",
                        pm2.start_ms, pm2.stop_ms, pm2.ingest_ms, their_memory.rss_kib,
                        their_memory.peak_kib);
        }
        std::printf("\n");
    }

    std::printf("medians over %d rounds (ingest of %d MiB):\n", rounds, flood_mb);
    print_side("runner", start.ours, "start");
    print_side("runner", stop.ours, "stop ");
    print_side("runner", ingest.ours, "ingest");
    std::printf("  runner  %s\n", qPrintable(ours.memory()));
    if (!theirs)
        return 0;
    print_side("pm2", start.theirs, "start");
    print_side("pm2", stop.theirs, "stop ");
    print_side("pm2", ingest.theirs, "ingest");
    std::printf("  pm2     %s\n", qPrintable(theirs->memory()));
    std::printf("runner / pm2 per round (below 1: the runner is faster): start %s, stop %s, ingest %s\n",
                qPrintable(start.ratio_summary()), qPrintable(stop.ratio_summary()),
                qPrintable(ingest.ratio_summary()));
    std::printf(
        "not the same work: pm2's stop sends SIGINT and waits for the script to exit; the runner's stop "
        "asks the service's whole process tree to end, gives it the stop grace (%d ms) before it ends "
        "what is left by force, then waits until the port is free. pm2 writes the output to a log file; "
        "the runner keeps up to %lld KiB of it per service in memory for the console.\n",
        RunnerManager::DEFAULT_STOP_GRACE_MS, static_cast<long long>(RunnerManager::LOG_CAP_BYTES / 1024));
    return 0;
}
