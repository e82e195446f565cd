// Deployment benchmarks, run on demand:
//
//     cmake --build build --target bench_deploy && ./build/bench/bench_deploy
//
// 1. Deploys a generated application of 5,000 files and 50 MB and copies the same tree with `cp -a` in the
//    same run, five rounds (the side that goes first alternates, page cache warm, `sync` before every timed
//    step), and prints each round, the medians and the ratio of each round as median, min and max.
//    Goal: the deployment takes at most 1.2 times as long as `cp -a`. Both sides keep modes and times.
// 2. Times find_available_port over a registry of 1,000 records holding ports 8000-8999. Goal: under
//    50 ms, with the same answer as asking check_port for every candidate in turn.
//
// Everything happens in a temporary folder (TMPDIR is honoured) that is removed at the end.

#include "core/deployment_injector.h"
#include "core/manifest_manager.h"

#include "paired_rounds.h"
#include "support/temp_workdir.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr int FILE_COUNT = 5000;
constexpr qint64 TOTAL_BYTES = 50LL * 1024 * 1024;
constexpr int ROUNDS = 5;
constexpr int RECORDS = 1000;

// 5,000 files of 1 to 19 KiB (10 KiB on average, 50 MiB in all) in 100 folders two levels deep.
qint64 generate_app(const QString &root)
{
    std::mt19937_64 random(42);
    const qint64 average = TOTAL_BYTES / FILE_COUNT;
    qint64 written = 0;
    for (int i = 0; i < FILE_COUNT; ++i) {
        const QString folder = QStringLiteral("%1/module%2/part%3").arg(root).arg(i % 10).arg(i / 10 % 10);
        QDir().mkpath(folder);
        qint64 size = average + (i % 2 == 0 ? 1 : -1) * static_cast<qint64>(random() % (average * 9 / 10));
        if (i == FILE_COUNT - 1)
            size = TOTAL_BYTES - written;
        QByteArray content(size, Qt::Uninitialized);
        for (qint64 at = 0; at + 8 <= size; at += 8) {
            const quint64 value = random();
            std::memcpy(content.data() + at, &value, 8);
        }
        QFile file(QStringLiteral("%1/file%2.php").arg(folder).arg(i));
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != size)
            qFatal("cannot write %s", qPrintable(file.fileName()));
        written += size;
    }
    return written;
}

void sync_disks()
{
    QProcess::execute(QStringLiteral("sync"), {});
}

void bench_copy(const TempWorkdir &dir)
{
    const QString source = dir.systems_root() + QStringLiteral("/bench-app");
    const qint64 bytes = generate_app(source);
    std::printf("generated %d files, %.1f MiB\n", FILE_COUNT, static_cast<double>(bytes) / (1024.0 * 1024.0));

    PairedRounds rounds;
    for (int round = 0; round < ROUNDS; ++round) {
        const QString cp_target = dir.path(QStringLiteral("cp-%1").arg(round));
        const QString deploy_target = dir.path(QStringLiteral("deploy-%1").arg(round));
        double cp_ms = 0;
        double deploy_ms = 0;
        alternate(
            round,
            [&] {
                sync_disks();
                QElapsedTimer clock;
                clock.start();
                DeploymentInjector::deploy(QStringLiteral("bench-app"), deploy_target,
                                           QStringLiteral("PHP Native"), QString::number(20000 + round),
                                           QStringLiteral("APP_ENV=bench"));
                deploy_ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
            },
            [&] {
                sync_disks();
                QElapsedTimer clock;
                clock.start();
                if (QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), source, cp_target}) != 0)
                    qFatal("cp -a failed");
                cp_ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
            });
        rounds.add(deploy_ms, cp_ms);
        std::printf("round %d (%s first): cp -a %.1f ms, deploy %.1f ms\n", round + 1,
                    round % 2 == 0 ? "deploy" : "cp -a", cp_ms, deploy_ms);
        QDir(cp_target).removeRecursively();
        QDir(deploy_target).removeRecursively();
    }
    std::printf("deploy of %d files: median %.1f ms, cp -a median %.1f ms; deploy / cp -a per round %s "
                "(goal <= 1.20)\n",
                FILE_COUNT, PairedRounds::median(rounds.ours), PairedRounds::median(rounds.theirs),
                qPrintable(rounds.ratio_summary()));
}

void bench_port_search()
{
    QFile::remove(QString::fromLatin1(DeploymentInjector::DEPLOYMENTS_FILE));
    Record list = Record::array();
    for (int i = 0; i < RECORDS; ++i) {
        Record record = Record::object();
        record["name"] = "app";
        record["path"] = QStringLiteral("C:/HalvexApps/app-%1").arg(i).toStdString();
        record["port"] = std::to_string(8000 + i);
        record["runtime"] = "PHP Native";
        record["doc_root"] = "/";
        record["status"] = "stopped";
        list.push_back(record);
    }
    QFile file(QString::fromLatin1(DeploymentInjector::DEPLOYMENTS_FILE));
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write the registry");
    file.write(QByteArray::fromStdString(list.dump(4, ' ', true)));
    file.close();

    std::vector<double> times;
    int found = 0;
    for (int run = 0; run < 20; ++run) {
        QElapsedTimer clock;
        clock.start();
        found = DeploymentInjector::find_available_port(8000);
        times.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    }
    int expected = 0;
    for (int port = 8000; port < 65535 && expected == 0; ++port) {
        if (DeploymentInjector::check_port(QString::number(port)))
            expected = port;
    }
    std::printf("find_available_port over %d records: median %.2f ms, worst %.2f ms (goal < 50 ms); "
                "answer %d, port by port %d: %s\n",
                RECORDS, PairedRounds::median(times), *std::max_element(times.begin(), times.end()), found,
                expected, found == expected ? "same" : "DIFFERENT");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    TempWorkdir dir;
    if (!dir.is_valid())
        qFatal("cannot make a temporary working directory");
    bench_copy(dir);
    bench_port_search();
    return 0;
}
