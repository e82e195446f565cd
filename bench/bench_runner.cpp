// Service runner beside pm2, for the same server.py (tests/fixtures/runner/server.py):
//   start  from the start request until the port accepts a connection
//   stop   from the stop request until the port can be taken again
//   ingest from the start request until 100 MiB of output have been taken in
// Run it through bench/runner.sh, which builds it, installs pm2 into the build folder and passes
// --pm2 <pm2 executable>. Without --pm2 only the runner is measured.
//   bench_runner [--pm2 PATH] [--rounds N] [--flood-mb N]

#include "core/records.h"
#include "core/runner_manager.h"
#include "support/port_probe.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <functional>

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

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

long status_kib(qint64 pid, const char *field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLong();
    }
    return -1;
}

struct Result {
    double start_ms = 0;
    double stop_ms = 0;
    double ingest_ms = 0;
    QString memory;
};

void write_manifest(const QString &folder, int port, const QString &extra)
{
    const ServiceManifest manifest = {
        {"name", "bench"},
        {"runtime", "Python Script"},
        {"port", std::to_string(port)},
        {"doc_root", "/"},
        {"command", to_utf8(QStringLiteral("python server.py --port %1%2").arg(port).arg(extra))}};
    QFile file(QDir(folder).filePath(QStringLiteral("manifest.json")));
    file.open(QIODevice::WriteOnly);
    file.write(QByteArray::fromStdString(manifest.dump(4, ' ', true)));
}

Result bench_runner(int rounds, int flood_mb)
{
    Result result;
    RunnerManager *runner = &RunnerManager::get();
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("app"));
    QDir().mkpath(folder);
    QFile::copy(SERVER, folder + QStringLiteral("/server.py"));

    std::vector<double> starts, stops;
    for (int round = 0; round < rounds; ++round) {
        const int port = unused_port();
        write_manifest(folder, port, {});
        QElapsedTimer timer;
        timer.start();
        runner->start_service(folder);
        if (!wait_until([&] { return accepts(port, 100); }))
            qFatal("runner: service did not come up");
        starts.push_back(timer.nsecsElapsed() / 1e6);

        timer.restart();
        runner->stop_service(folder);
        if (!wait_until([&] { return !RunnerManager::is_port_open(port); }))
            qFatal("runner: port stayed taken");
        stops.push_back(timer.nsecsElapsed() / 1e6);
    }
    result.start_ms = median(starts);
    result.stop_ms = median(stops);

    // Ingest: the service prints flood_mb MiB before it listens.
    const QString chatty = dir.filePath(QStringLiteral("chatty"));
    QDir().mkpath(chatty);
    QFile::copy(SERVER, chatty + QStringLiteral("/server.py"));
    const int port = unused_port();
    write_manifest(chatty, port, QStringLiteral(" --flood-mb %1").arg(flood_mb));
    qint64 received = 0;
    qint64 kept_peak = 0;
    int entries = 0;
    bool done = false;
    QObject::connect(runner, &RunnerManager::log_received, runner,
                     [&](const QString &path, const QString &entry) {
                         if (path != chatty)
                             return;
                         received += entry.size();
                         if (entry.contains(QStringLiteral("FLOOD DONE")))
                             done = true;
                         if (++entries % 64 == 0 || done) {
                             qint64 kept = 0;
                             for (const QString &stored : runner->get_logs(chatty))
                                 kept += stored.size() * qint64(sizeof(QChar));
                             kept_peak = std::max(kept_peak, kept);
                         }
                     });
    const long rss_before = status_kib(QCoreApplication::applicationPid(), "VmRSS:");
    QElapsedTimer timer;
    timer.start();
    runner->start_service(chatty);
    if (!wait_until([&] { return done; }))
        qFatal("runner: flood did not arrive");
    result.ingest_ms = timer.nsecsElapsed() / 1e6;
    const long rss_after = status_kib(QCoreApplication::applicationPid(), "VmRSS:");
    runner->stop_service(chatty);
    result.memory =
        QStringLiteral("took in %1 MiB; log history peak %2 KiB (cap %3 KiB); bench RSS %4 -> %5 KiB")
            .arg(received / (1024 * 1024))
            .arg(kept_peak / 1024)
            .arg(RunnerManager::LOG_CAP_BYTES / 1024)
            .arg(rss_before)
            .arg(rss_after);
    return result;
}

// pm2 through its command line, with its daemon already running, as a user drives it.
struct Pm2 {
    QString program;
    QString home;

    int run(const QStringList &arguments) const
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PM2_HOME"), home);
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, arguments);
        process.waitForFinished(60000);
        process.readAll();
        return process.exitCode();
    }

    qint64 daemon_pid() const
    {
        QFile file(home + QStringLiteral("/pm2.pid"));
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : -1;
    }
};

Result bench_pm2(const Pm2 &pm2, int rounds, int flood_mb)
{
    Result result;
    QTemporaryDir dir;
    const QString script = dir.filePath(QStringLiteral("server.py"));
    QFile::copy(SERVER, script);
    pm2.run({QStringLiteral("ping")}); // starts the daemon outside the measurements

    std::vector<double> starts, stops;
    for (int round = 0; round < rounds; ++round) {
        const int port = unused_port();
        QElapsedTimer timer;
        timer.start();
        pm2.run({QStringLiteral("start"), script, QStringLiteral("--name"), QStringLiteral("bench"),
                 QStringLiteral("--interpreter"), PYTHON, QStringLiteral("--"), QStringLiteral("--port"),
                 QString::number(port)});
        if (!wait_until([&] { return accepts(port, 100); }))
            qFatal("pm2: service did not come up");
        starts.push_back(timer.nsecsElapsed() / 1e6);

        timer.restart();
        pm2.run({QStringLiteral("stop"), QStringLiteral("bench")});
        if (!wait_until([&] { return !RunnerManager::is_port_open(port); }))
            qFatal("pm2: port stayed taken");
        stops.push_back(timer.nsecsElapsed() / 1e6);
        pm2.run({QStringLiteral("delete"), QStringLiteral("bench")});
    }
    result.start_ms = median(starts);
    result.stop_ms = median(stops);

    const int port = unused_port();
    const QString out_log = dir.filePath(QStringLiteral("out.log"));
    const qint64 expected = qint64(flood_mb) * 1024 * 1024;
    QElapsedTimer timer;
    timer.start();
    pm2.run({QStringLiteral("start"), script, QStringLiteral("--name"), QStringLiteral("chatty"),
             QStringLiteral("--interpreter"), PYTHON, QStringLiteral("--output"), out_log,
             QStringLiteral("--error"), dir.filePath(QStringLiteral("err.log")), QStringLiteral("--"),
             QStringLiteral("--port"), QString::number(port), QStringLiteral("--flood-mb"),
             QString::number(flood_mb)});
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
    result.ingest_ms = timer.nsecsElapsed() / 1e6;
    result.memory = QStringLiteral("log file %1 MiB; daemon peak RSS %2 KiB")
                        .arg(QFileInfo(out_log).size() / (1024 * 1024))
                        .arg(status_kib(pm2.daemon_pid(), "VmHWM:"));
    pm2.run({QStringLiteral("delete"), QStringLiteral("chatty")});
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // "python" must be Debian's interpreter, as for pm2 below.
    qputenv("PATH", "/usr/bin:" + qgetenv("PATH"));

    QString pm2_program;
    int rounds = 5;
    int flood_mb = 100;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--pm2"))
            pm2_program = args[i + 1];
        else if (args[i] == QLatin1String("--rounds"))
            rounds = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--flood-mb"))
            flood_mb = args[i + 1].toInt();
    }

    const Result ours = bench_runner(rounds, flood_mb);
    std::printf("runner: start %.1f ms, stop %.1f ms, ingest %d MiB %.1f ms\n        %s\n", ours.start_ms,
                ours.stop_ms, flood_mb, ours.ingest_ms, qPrintable(ours.memory));
    if (pm2_program.isEmpty())
        return 0;

    QTemporaryDir home;
    const Pm2 pm2{pm2_program, home.path()};
    const Result theirs = bench_pm2(pm2, rounds, flood_mb);
    pm2.run({QStringLiteral("kill")});
    std::printf("pm2:    start %.1f ms, stop %.1f ms, ingest %d MiB %.1f ms\n        %s\n", theirs.start_ms,
                theirs.stop_ms, flood_mb, theirs.ingest_ms, qPrintable(theirs.memory));
    std::printf("pm2 / runner (above 1: the runner is faster): start %.2f, stop %.2f, ingest %.2f\n",
                theirs.start_ms / ours.start_ms, theirs.stop_ms / ours.stop_ms,
                theirs.ingest_ms / ours.ingest_ms);
    return 0;
}
