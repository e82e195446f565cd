// Deployment benchmarks, run on demand:
//
//     cmake --build build --target bench_deploy && ./build/bench/bench_deploy [--files N] [--rounds N]
//     ./build/bench/bench_deploy --files 50000          (the many-small-files mode)
//
// 1. Deploys a generated application (5,000 files and 50 MB unless --files says otherwise; the size
//    follows the count, 10 KiB a file on average, capped at 200 MB) and copies the same tree with `cp -a`
//    in the same run, five rounds (the side that goes first alternates, page cache warm, `sync` before
//    every timed step), and prints each round, the medians and the ratio of each round as median, min and
//    max. The tree holds, beside its files, executables (0755), read-only files (0444), files with old
//    modification times, nested empty folders and relative symbolic links inside the tree (to a file and to
//    a folder). After every round both copies are compared with the source: every entry's kind, mode,
//    modification time (files and links) and link target must have arrived, or the run fails.
//    Goal: the deployment takes at most 1.2 times as long as `cp -a` (1.05 times at 50,000 files).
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

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int RECORDS = 1000;
constexpr qint64 AVERAGE_BYTES = 10LL * 1024;
constexpr qint64 MAX_TOTAL_BYTES = 200LL * 1024 * 1024;

struct Options {
    int files = 5000;
    int rounds = 5;
};

Options parse_options(const QStringList &arguments)
{
    Options options;
    for (qsizetype i = 1; i + 1 < arguments.size(); i += 2) {
        bool ok = false;
        const int value = arguments.at(i + 1).toInt(&ok);
        if (!ok || value < 1)
            qFatal("%s wants a whole number above 0", qPrintable(arguments.at(i)));
        if (arguments.at(i) == QLatin1String("--files"))
            options.files = value;
        else if (arguments.at(i) == QLatin1String("--rounds"))
            options.rounds = value;
        else
            qFatal("unknown option %s (--files N, --rounds N)", qPrintable(arguments.at(i)));
    }
    return options;
}

void write_bytes(const QString &path, qint64 size, std::mt19937_64 &random)
{
    QByteArray content(size, Qt::Uninitialized);
    for (qint64 at = 0; at + 8 <= size; at += 8) {
        const quint64 value = random();
        std::memcpy(content.data() + at, &value, 8);
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != size)
        qFatal("cannot write %s", qPrintable(path));
}

// `files` files (10 KiB on average) in folders two levels deep, 50 files a folder; every 10th file is an
// executable, every 25th read-only, every 7th a year old; each top folder holds an empty folder three
// levels deep and two relative links, one to a file and one to a folder of the tree.
qint64 generate_app(const QString &root, int files)
{
    std::mt19937_64 random(42);
    const qint64 total = std::min(MAX_TOTAL_BYTES, AVERAGE_BYTES * files);
    const qint64 average = total / files;
    const int tops = std::max(1, files / 500);
    qint64 written = 0;
    for (int i = 0; i < files; ++i) {
        const QString folder =
            QStringLiteral("%1/module%2/part%3").arg(root).arg(i % tops).arg(i / tops % 10);
        QDir().mkpath(folder);
        qint64 size = average + (i % 2 == 0 ? 1 : -1) * static_cast<qint64>(random() % (average * 9 / 10));
        if (i == files - 1)
            size = std::max<qint64>(0, total - written);
        const QString path = QStringLiteral("%1/file%2.php").arg(folder).arg(i);
        write_bytes(path, size, random);
        written += size;
        const QByteArray native = QFile::encodeName(path);
        if (i % 10 == 0)
            ::chmod(native.constData(), 0755);
        else if (i % 25 == 0)
            ::chmod(native.constData(), 0444);
        if (i % 7 == 0) {
            const struct timespec times[2] = {{UTIME_OMIT, 0}, {1700000000 + i, 250000000}};
            ::utimensat(AT_FDCWD, native.constData(), times, 0);
        }
    }
    for (int top = 0; top < tops; ++top) {
        const QString module = QStringLiteral("%1/module%2").arg(root).arg(top);
        QDir().mkpath(module + QStringLiteral("/cache/sessions/empty"));
        QFile::link(QStringLiteral("part0/file%1.php").arg(top), module + QStringLiteral("/index-link.php"));
        QFile::link(QStringLiteral("../module%1/part1").arg((top + 1) % tops),
                    module + QStringLiteral("/next"));
    }
    return written;
}

// What a copy must keep of each entry: its kind, permission bits, modification time and link target.
std::map<std::string, std::string> describe_tree(const fs::path &root)
{
    std::map<std::string, std::string> entries;
    for (const fs::directory_entry &entry : fs::recursive_directory_iterator(root)) {
        struct stat info {};
        if (::lstat(entry.path().c_str(), &info) != 0)
            qFatal("cannot read %s", entry.path().c_str());
        std::string text = std::to_string(info.st_mode);
        if (!S_ISDIR(info.st_mode))
            text += " " + std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec);
        if (S_ISLNK(info.st_mode))
            text += " -> " + fs::read_symlink(entry.path()).string();
        else if (S_ISREG(info.st_mode))
            text += " " + std::to_string(info.st_size);
        entries[entry.path().lexically_relative(root).string()] = text;
    }
    return entries;
}

// Fails the run when `copy` differs from the source in anything describe_tree keeps.
void check_copy(const std::map<std::string, std::string> &source, const QString &copy, const char *side)
{
    const std::map<std::string, std::string> copied = describe_tree(fs::path(copy.toStdString()));
    for (const auto &[name, text] : source) {
        if (name == "manifest.json" || name == ".env")
            continue;
        const auto found = copied.find(name);
        if (found == copied.end())
            qFatal("%s: %s did not arrive", side, name.c_str());
        if (found->second != text)
            qFatal("%s: %s arrived as %s, not %s", side, name.c_str(), found->second.c_str(), text.c_str());
    }
}

void sync_disks()
{
    QProcess::execute(QStringLiteral("sync"), {});
}

void bench_copy(const TempWorkdir &dir, const Options &options)
{
    const QString source = dir.systems_root() + QStringLiteral("/bench-app");
    const qint64 bytes = generate_app(source, options.files);
    const std::map<std::string, std::string> source_entries = describe_tree(fs::path(source.toStdString()));
    std::printf("generated %d files, %.1f MiB, %zu entries with folders and links\n", options.files,
                static_cast<double>(bytes) / (1024.0 * 1024.0), source_entries.size());

    PairedRounds rounds;
    for (int round = 0; round < options.rounds; ++round) {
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
        check_copy(source_entries, deploy_target, "deploy");
        check_copy(source_entries, cp_target, "cp -a");
        rounds.add(deploy_ms, cp_ms);
        std::printf("round %d (%s first): cp -a %.1f ms, deploy %.1f ms\n", round + 1,
                    round % 2 == 0 ? "deploy" : "cp -a", cp_ms, deploy_ms);
        QProcess::execute(QStringLiteral("chmod"),
                          {QStringLiteral("-R"), QStringLiteral("u+w"), cp_target, deploy_target});
        QDir(cp_target).removeRecursively();
        QDir(deploy_target).removeRecursively();
    }
    std::printf("deploy of %d files: median %.1f ms, cp -a median %.1f ms; deploy / cp -a per round %s "
                "(goal <= %.2f); every entry arrived with its mode, time and link target on both sides\n",
                options.files, PairedRounds::median(rounds.ours), PairedRounds::median(rounds.theirs),
                qPrintable(rounds.ratio_summary()), options.files >= 50000 ? 1.05 : 1.20);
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
    bench_copy(dir, parse_options(app.arguments()));
    bench_port_search();
    return 0;
}
