// Install benchmark: the package installer against `curl -o` followed by `unzip -q`, on the same archive
// served by the demo portal, in the same run.
//
// Run it with bench/run_install_bench.sh (installs curl and unzip, builds, runs), or by hand after a build:
//     build/bench/bench_install [--files 5000] [--megabytes 50] [--rounds 5]
// It generates a package of that many files and that total size, starts build/halvex-demo-portal with a
// catalogue holding only that package, then runs both installs in every round (the side that goes first
// alternates) and prints the medians and the per-round ratio as median, min and max. Goal: the installer
// takes at most 1.1 times as long as curl plus unzip.
#include "core/install_worker.h"
#include "core/installer.h"
#include "paired_rounds.h"
#include "core/store_client.h"

#include "support/temp_workdir.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QTimeZone>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Text-like content that compresses to roughly a third, as source files do.
QByteArray generated_text(QRandomGenerator &random, qint64 size)
{
    static const char *const words[] = {"function", "return",   "const",  "value",  "index",  "render",
                                        "request",  "response", "public", "static", "string", "array",
                                        "object",   "module",   "import", "export", "class",  "self",
                                        "this",     "null",     "true",   "false",  "=",      "{",
                                        "}",        "(",        ")",      ";",      "\n",     "    "};
    QByteArray text;
    text.reserve(size + 32);
    while (text.size() < size) {
        if (random.bounded(8) == 0)
            text += QByteArray::number(random.generate(), 36);
        else
            text += words[random.bounded(int(std::size(words)))];
        text += ' ';
    }
    text.truncate(size);
    return text;
}

// What a generated file must have after an install: its mode bits and modification time.
struct Expected {
    QString relative;
    fs::perms mode;
    qint64 modified; // seconds since the epoch
};

// Every file gets a mode of its own kind (executable scripts, private files, plain ones) and a
// modification time in the past, as a real package has; every 97th file is remembered to be checked.
bool generate_package(const QString &folder, int files, qint64 total_bytes, QList<Expected> &checked)
{
    QRandomGenerator random(2024);
    const fs::perms modes[] = {fs::perms(0644), fs::perms(0755), fs::perms(0600), fs::perms(0640)};
    const qint64 base_time =
        QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7), QTimeZone::utc()).toSecsSinceEpoch();
    const qint64 average = total_bytes / files;
    qint64 written = 0;
    for (int i = 0; i < files; ++i) {
        const qint64 size = i == files - 1 ? std::max<qint64>(0, total_bytes - written)
                                           : average / 10 + random.bounded(int(average * 18 / 10));
        const QString relative =
            QStringLiteral("src/module_%1/file_%2.txt").arg(i / 50, 3, 10, QLatin1Char('0')).arg(i);
        const QString path = QDir(folder).filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(generated_text(random, size)) != size)
            return false;
        const Expected expected{relative, modes[i % std::size(modes)], base_time + qint64(i) * 61};
        // Written out first: a write after the time would set it again.
        if (!file.flush() ||
            !file.setFileTime(QDateTime::fromSecsSinceEpoch(expected.modified, QTimeZone::utc()),
                              QFileDevice::FileModificationTime))
            return false;
        file.close();
        std::error_code error;
        fs::permissions(QFileInfo(path).filesystemFilePath(), expected.mode, error);
        if (error)
            return false;
        if (i % 97 == 0)
            checked.append(expected);
        written += size;
    }
    // A file beside src/: a package of one folder only would be installed as that folder's content.
    QFile readme(QDir(folder).filePath(QStringLiteral("README.txt")));
    return readme.open(QIODevice::WriteOnly) && readme.write("Generated for the install benchmark.\n") > 0;
}

// The files of `checked` below `root` with their modes and times; what differs, one line each.
QStringList arrival_problems(const QString &root, const QList<Expected> &checked)
{
    QStringList problems;
    for (const Expected &expected : checked) {
        const QFileInfo info(QDir(root).filePath(expected.relative));
        std::error_code error;
        const fs::perms mode = fs::status(info.filesystemFilePath(), error).permissions() & fs::perms::all;
        const qint64 modified = info.lastModified().toSecsSinceEpoch();
        if (error || mode != expected.mode || modified != expected.modified)
            problems << QStringLiteral("%1: mode %2 (wanted %3), time %4 (wanted %5)")
                            .arg(expected.relative)
                            .arg(int(mode), 0, 8)
                            .arg(int(expected.mode), 0, 8)
                            .arg(modified)
                            .arg(expected.modified);
    }
    return problems;
}

void print(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption files_option(QStringLiteral("files"), QStringLiteral("Files in the package."),
                                          QStringLiteral("N"), QStringLiteral("5000"));
    const QCommandLineOption size_option(QStringLiteral("megabytes"),
                                         QStringLiteral("Total size of the files."), QStringLiteral("M"),
                                         QStringLiteral("50"));
    const QCommandLineOption rounds_option(QStringLiteral("rounds"),
                                           QStringLiteral("Rounds of each install."), QStringLiteral("R"),
                                           QStringLiteral("5"));
    parser.addOptions({files_option, size_option, rounds_option});
    parser.process(app);
    const int files = std::max(1, parser.value(files_option).toInt());
    const qint64 total_bytes = std::max<qint64>(1, parser.value(size_option).toLongLong()) * 1024 * 1024;
    const int rounds = std::max(1, parser.value(rounds_option).toInt());

    for (const char *tool : {"curl", "unzip"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            std::fprintf(stderr, "%s is needed for the comparison (bench/run_install_bench.sh installs it)\n",
                         tool);
            return 1;
        }
    }

    QTemporaryDir scratch;
    if (!scratch.isValid())
        return 1;
    qputenv("TMPDIR", QFile::encodeName(scratch.path())); // the installer's download and staging folder

    const QString package = scratch.filePath(QStringLiteral("package"));
    print(
        QStringLiteral("Generating %1 files, %2 MB ...").arg(files).arg(total_bytes / 1048576.0, 0, 'f', 1));
    QList<Expected> checked;
    if (!generate_package(package, files, total_bytes, checked)) {
        std::fprintf(stderr, "cannot write the package\n");
        return 1;
    }
    const QString catalogue = scratch.filePath(QStringLiteral("catalogue.json"));
    {
        QFile file(catalogue);
        file.open(QIODevice::WriteOnly);
        file.write(R"([{"package": "package", "id": "bench-package", "name": "Bench Package",)"
                   R"( "description": "Generated for the install benchmark", "category": "Tool"}])");
    }

    QProcess portal;
    portal.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    portal.start(QStringLiteral(HALVEX_BINARY_DIR "/halvex-demo-portal"),
                 {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--catalogue"), catalogue});
    if (!portal.waitForStarted() || !QTest::qWaitFor([&] { return portal.canReadLine(); }, 120000)) {
        std::fprintf(stderr, "the demo portal did not start (build the halvex-demo-portal target)\n");
        return 1;
    }
    const QString base =
        QString::fromUtf8(portal.readLine()).trimmed().mid(QStringLiteral("listening on ").size());
    qputenv("HALVEX_PORTAL_URL", base.toUtf8());

    ProductRecord product;
    {
        StoreClient client;
        bool answered = false;
        client.get_products([&](bool ok, const ProductList &products) {
            answered = true;
            if (ok && !products.empty())
                product = products.front();
        });
        if (!QTest::qWaitFor([&] { return answered; }, 30000) || product.is_null()) {
            std::fprintf(stderr, "no catalogue from the demo portal\n");
            return 1;
        }
    }
    const QString url = record_text(product, "download_url");

    PairedRounds paired;
    qint64 archive_size = 0;
    bool failed = false;
    bool installer_differs = false; // the modes and times of the files did not all arrive
    bool unzip_differs = false;
    for (int round = 0; round < rounds && !failed; ++round) {
        double halvex_ms = 0;
        double reference_ms = 0;
        alternate(
            round,
            [&] {
                // The installer, as the store page drives it.
                TempWorkdir workdir;
                Installer installer;
                bool finished = false;
                bool success = false;
                QString message;
                QElapsedTimer clock;
                clock.start();
                installer.install(product, {}, [&](bool ok, const QString &text) {
                    finished = true;
                    success = ok;
                    message = text;
                });
                const bool ended = QTest::qWaitFor([&] { return finished; }, 600000);
                halvex_ms = clock.nsecsElapsed() / 1e6;
                if (!ended || !success) {
                    std::fprintf(stderr, "installation failed: %s\n", qPrintable(message));
                    failed = true;
                    return;
                }
                const QStringList problems = arrival_problems(
                    QDir(workdir.systems_root()).filePath(record_text(product, "id")), checked);
                if (!problems.isEmpty() && !installer_differs) {
                    std::fprintf(stderr, "the installer's files differ:\n%s\n",
                                 qPrintable(problems.join(QLatin1Char('\n'))));
                    installer_differs = true;
                }
            },
            [&] {
                // curl -o, then unzip -q, into the same kind of place.
                QTemporaryDir target;
                const QString archive = target.filePath(QStringLiteral("package.zip"));
                QElapsedTimer clock;
                clock.start();
                const int curl =
                    QProcess::execute(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-f"),
                                                               QStringLiteral("-o"), archive, url});
                const int unzip =
                    curl == 0 ? QProcess::execute(QStringLiteral("unzip"),
                                                  {QStringLiteral("-q"), archive, QStringLiteral("-d"),
                                                   target.filePath(QStringLiteral("app"))})
                              : -1;
                reference_ms = clock.nsecsElapsed() / 1e6;
                if (curl != 0 || unzip != 0) {
                    std::fprintf(stderr, "curl (%d) or unzip (%d) failed\n", curl, unzip);
                    failed = true;
                }
                // The archive may hold the package in a folder of its own, which unzip keeps.
                QString root = target.filePath(QStringLiteral("app"));
                for (const QString &folder : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                    if (QFileInfo::exists(root + u'/' + folder + QStringLiteral("/README.txt")))
                        root += u'/' + folder;
                }
                const QStringList problems = arrival_problems(root, checked);
                if (!problems.isEmpty() && !unzip_differs) {
                    std::fprintf(stderr, "unzip's files differ:\n%s\n",
                                 qPrintable(problems.join(QLatin1Char('\n'))));
                    unzip_differs = true;
                }
                archive_size = QFileInfo(archive).size();
            });
        paired.add(halvex_ms, reference_ms);
        print(QStringLiteral("round %1 (%2 first): installer %3 ms, curl + unzip %4 ms")
                  .arg(round + 1)
                  .arg(round % 2 == 0 ? QStringLiteral("installer") : QStringLiteral("curl"))
                  .arg(halvex_ms, 0, 'f', 0)
                  .arg(reference_ms, 0, 'f', 0));
    }
    if (failed)
        return 1;
    portal.kill();
    portal.waitForFinished();

    print(QStringLiteral("package: %1 files, %2 MB of files, archive %3 MB")
              .arg(files)
              .arg(total_bytes / 1048576.0, 0, 'f', 1)
              .arg(archive_size / 1048576.0, 0, 'f', 1));
    print(
        QStringLiteral("median of %1 rounds: installer %2 ms, curl + unzip %3 ms; installer / reference per "
                       "round %4 (goal: at most 1.10)")
            .arg(rounds)
            .arg(PairedRounds::median(paired.ours), 0, 'f', 0)
            .arg(PairedRounds::median(paired.theirs), 0, 'f', 0)
            .arg(paired.ratio_summary()));
    const auto verdict = [](bool differs) {
        return differs ? QStringLiteral("NOT all") : QStringLiteral("all");
    };
    print(QStringLiteral(
              "modes (0644, 0755, 0600, 0640) and modification times, checked on %1 files after every"
              " install: the installer restored %2 of them, unzip %3; the installer also checks every"
              " entry name and writes halvex.json")
              .arg(checked.size())
              .arg(verdict(installer_differs), verdict(unzip_differs)));
    return installer_differs || unzip_differs ? 1 : 0;
}
