/*
 * Installs packages from a local HTTP server and checks the reported signals, the resulting app
 * folder and what is left behind. _product() builds a record whose address points at the server,
 * _serve_zip() puts an archive there, and _run() drives one InstallWorker to its end and collects
 * its signals in a RunRecord. init() gives each test a fresh TMPDIR and work directory, which the
 * path helpers rely on, and cleanup() takes them away. The later tests go through Installer and
 * its callbacks instead, including refusal, shutdown and destruction in the middle of a run.
 */
#include "core/install_worker.h"
#include "core/file_tree.h"
#include "core/installer.h"

#include "support/files.h"
#include "support/http_test_server.h"
#include "support/stdout_capture.h"
#include "support/temp_workdir.h"
#include "support/zip_builder.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>
#include <QThread>

#include <filesystem>
#include <memory>
#include <optional>

#include <sys/stat.h>

namespace {

using Entries = QList<std::pair<QString, QByteArray>>; // a name ending in "/" is a folder

// Everything one worker run reported, in the order it arrived on the test's thread.
struct RunRecord {
    // The one list that keeps the order between different kinds of signals; the lists below hold
    // the same values split by kind.
    QStringList events; // "status:<text>", "progress:<n>", "finished:<0|1>:<message>"
    QStringList statuses;
    QList<int> progress;
    bool finished = false;
    bool success = false;
    QString message;
    // Turned false by the first slot call on another thread and not set back, so one check at the
    // end of _run() covers the whole run.
    bool all_on_test_thread = true;
};

// Writes the entries in list order, which matters where a test damages the last one. A folder
// entry's content is ignored. Tests that need modes, times, links or encryption use ZipBuilder
// directly.
QByteArray zip_of(const Entries &entries)
{
    ZipBuilder builder;
    for (const auto &[name, content] : entries) {
        if (name.endsWith(QLatin1Char('/')))
            builder.add_folder(name);
        else
            builder.add_file(name, content);
    }
    return builder.build();
}

// Pseudo-random bytes hardly compress, so an archive of them stays about as large as its content,
// which the cut-off and progress tests rely on. The fixed seed gives the same bytes in each run.
QByteArray noise(qsizetype size)
{
    // Leaving the buffer uninitialized is fine because the loop below writes each byte.
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(42);
    for (char &byte : bytes)
        byte = static_cast<char>(generator.bounded(256));
    return bytes;
}

// Every file below `root`, as "relative/path=content", sorted; "halvex.json" left out.
QStringList tree_of(const QString &root)
{
    QStringList files;
    // Hidden is needed for names such as ".env". Since files alone are listed, an empty folder
    // does not show up in the result.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(root).relativeFilePath(path);
        if (relative == QLatin1String("halvex.json"))
            continue;
        // 40 bytes are enough for the short contents used in the layout tests and keep failure
        // output readable; longer files need a comparison of their own, as big.bin gets.
        files.append(relative + QLatin1Char('=') + QString::fromUtf8(read_file(path).left(40)));
    }
    // The iterator promises no order. Expected lists must be written in this sort order, where
    // capitals come before small letters: "README.md" before "site/index.php".
    files.sort();
    return files;
}

} // namespace

class TestInstaller : public QObject {
    Q_OBJECT

private:
    // Lives as long as the test object, so its list of requests grows from row to row; the folders
    // below are made anew for each test.
    HttpTestServer _server;
    std::unique_ptr<QTemporaryDir> _temp;
    std::unique_ptr<TempWorkdir> _workdir;
    // Read when the test object is built, so before the first init() changes the variable;
    // cleanup() puts it back.
    QByteArray _system_temp = qgetenv("TMPDIR");

    QString _temp_path(const QString &name) const { return QDir(_temp->path()).filePath(name); }
    QString _app_folder(const QString &id) const { return QDir(_workdir->systems_root()).filePath(id); }

    ProductRecord _product(const QString &id, const QString &path)
    {
        // The fixed members are chosen for the metadata test: non-ASCII text, a fraction, an
        // array, and a nested object whose keys "z" and "a" are not in alphabetical order, so a
        // change of encoding or key order would show.
        return ProductRecord{{"id", to_utf8(id)},
                             {"name", "Blog"},
                             {"description", "Kişisel günlük — ğüşıöç ✓"},
                             {"category", "Web"},
                             {"author", "Ayşe"},
                             {"rating", 4.5},
                             {"tags", {"official", "php"}},
                             {"price", 0},
                             {"download_url", to_utf8(_server.url(path).toString())},
                             {"extra", {{"z", 1}, {"a", 2}}}};
    }

    void _serve_zip(const QString &path, const QByteArray &zip)
    {
        // QVERIFY leaves just this helper: for an empty archive the failure is recorded and no
        // response is set, but the calling test goes on.
        QVERIFY(!zip.isEmpty());
        _server.set_response(path, HttpTestResponse::ok(zip, "application/zip"));
    }

    // Runs one worker to its end, recording what reached this thread.
    void _run(const ProductRecord &product, RunRecord &record, int stall_timeout_ms = 30000,
              std::optional<InstallWorker::LinkRestore> link_restore = {})
    {
        // The settings go in before start(), so the new thread cannot read them while they are
        // being changed.
        InstallWorker worker(product);
        worker.set_stall_timeout(stall_timeout_ms);
        if (link_restore)
            worker.set_link_restore(*link_restore);
        // Lives on the test's thread, so signals emitted by the worker's thread are queued and run
        // here. It is also destroyed before the worker, which cuts the connections to the lambdas
        // that refer to `record`.
        QObject receiver;
        QThread *test_thread = QThread::currentThread();
        const auto on_test_thread = [&] {
            if (QThread::currentThread() != test_thread)
                record.all_on_test_thread = false;
        };
        connect(&worker, &InstallWorker::status, &receiver, [&](const QString &text) {
            on_test_thread();
            record.events.append(QStringLiteral("status:") + text);
            record.statuses.append(text);
        });
        connect(&worker, &InstallWorker::progress, &receiver, [&](int value) {
            on_test_thread();
            record.events.append(QStringLiteral("progress:%1").arg(value));
            record.progress.append(value);
        });
        // This is the worker's own signal with a result and a message, not the finished() of
        // QThread that has no arguments.
        connect(&worker, &InstallWorker::finished, &receiver, [&](bool success, const QString &message) {
            on_test_thread();
            record.events.append(QStringLiteral("finished:%1:%2").arg(int(success)).arg(message));
            record.finished = true;
            record.success = success;
            record.message = message;
        });
        worker.start();
        // Keeps the event loop turning, which is what delivers the queued signals; a plain wait()
        // at this point would block the thread they are meant for.
        QTRY_VERIFY_WITH_TIMEOUT(record.finished, 30000);
        // The result can arrive while the thread is still on its way out, and a QThread must not
        // be destroyed while it runs.
        QVERIFY(worker.wait(10000));
        // The result must come exactly once and be the last event, so a caller may treat it as the
        // end of the run.
        QCOMPARE(record.events.filter(QRegularExpression(QStringLiteral("^finished:"))).size(), 1);
        QVERIFY(record.events.last().startsWith(QStringLiteral("finished:")));
        QVERIFY(record.all_on_test_thread);
    }

    // Looks directly in the folder TMPDIR points to; the tests expect an empty list after success
    // and after failure alike.
    QStringList _staging_folders() const
    {
        return QDir(_temp->path()).entryList({QStringLiteral("staging_*")}, QDir::AllEntries | QDir::Hidden);
    }

private slots:
    // Qt Test calls init() before and cleanup() after each test function and also around each data
    // row, so no row sees the files of another.
    void init()
    {
        QVERIFY(_server.is_listening());
        _temp = std::make_unique<QTemporaryDir>();
        QVERIFY(_temp->isValid());
        // The system temporary folder of this test: the download and the staging folder land here.
        qputenv("TMPDIR", QFile::encodeName(_temp->path()));
        // Made after TMPDIR is set, so whatever it takes from the system temporary folder lands
        // inside _temp as well.
        _workdir = std::make_unique<TempWorkdir>();
        QVERIFY(_workdir->is_valid());
    }

    void cleanup()
    {
        // Released in the reverse order of init(), with TMPDIR put back last, when nothing of this
        // test is left that could need it.
        _workdir.reset();
        _temp.reset();
        qputenv("TMPDIR", _system_temp);
    }

    void installs_package_with_its_metadata()
    {
        // 1,536,000 bytes that do not compress, stored as they are, give the download a real
        // length on which to report progress.
        const QByteArray big = noise(1500 * 1024);
        ZipBuilder builder;
        // "site" is the single top folder, as __MACOSX does not count, so its content becomes the
        // app folder: site/index.php lands as index.php. The package brings its own halvex.json so
        // that the test can see it replaced.
        builder.add_folder(QStringLiteral("site/"))
            .add_file(QStringLiteral("site/index.php"), "<?php echo 'hi';")
            .add_file(QStringLiteral("site/assets/big.bin"), big, ZipBuilder::Method::Store)
            .add_file(QStringLiteral("site/halvex.json"), "{\"from\": \"the package\"}")
            .add_file(QStringLiteral("__MACOSX/site/._index.php"), "resource fork");
        _serve_zip(QStringLiteral("/blog.zip"), builder.build());

        const ProductRecord product = _product(QStringLiteral("blog"), QStringLiteral("/blog.zip"));
        RunRecord run;
        _run(product, run);
        // A check that fails inside _run() returns from _run() alone. Without this question the
        // test would go on with a half-filled record and report misleading errors; other tests ask
        // it for the same reason.
        if (QTest::currentTestFailed())
            return;

        QVERIFY2(run.success, qPrintable(run.message));
        QCOMPARE(run.message, QStringLiteral("Blog başarıyla kuruldu."));
        // The whole list is compared, so an extra, missing or repeated status fails too. The
        // fourth text appears because this package has its top folder removed.
        QCOMPARE(
            run.statuses,
            (QStringList{QStringLiteral("İndirme başlatılıyor..."), QStringLiteral("Paket indiriliyor..."),
                         QStringLiteral("Dosyalar çıkartılıyor..."),
                         QStringLiteral("Paket yapısı optimize ediliyor..."),
                         QStringLiteral("Temizleniyor..."), QStringLiteral("Tamamlandı")}));
        // Each step's status comes before its progress; the download reports from block 0 on.
        QCOMPARE(run.events.mid(0, 4),
                 (QStringList{QStringLiteral("status:İndirme başlatılıyor..."), QStringLiteral("progress:0"),
                              QStringLiteral("status:Paket indiriliyor..."), QStringLiteral("progress:0")}));
        // Removing the top folder has a status but no progress value of its own, hence two
        // statuses in a row after 90.
        QCOMPARE(
            run.events.mid(run.events.size() - 8),
            (QStringList{QStringLiteral("status:Dosyalar çıkartılıyor..."), QStringLiteral("progress:90"),
                         QStringLiteral("status:Paket yapısı optimize ediliyor..."),
                         QStringLiteral("status:Temizleniyor..."), QStringLiteral("progress:95"),
                         QStringLiteral("status:Tamamlandı"), QStringLiteral("progress:100"),
                         QStringLiteral("finished:1:Blog başarıyla kuruldu.")}));
        // Cuts out the download's part: the first value belongs to the start, the last three (90,
        // 95, 100) to later steps. From {0, 0, 45, 90, 90, 95, 100}, mid(1, 3) leaves {0, 45, 90}.
        const QList<int> download = run.progress.mid(1, run.progress.size() - 4);
        QVERIFY(!download.isEmpty());
        // The download may go up to 90 and leaves the rest to the steps after it. The values must
        // rise strictly, so an unchanged percentage is not reported twice.
        for (qsizetype i = 0; i < download.size(); ++i) {
            QVERIFY(download[i] >= 0 && download[i] <= 90);
            if (i > 0)
                QVERIFY(download[i] > download[i - 1]);
        }

        const QString app = _app_folder(QStringLiteral("blog"));
        QCOMPARE(read_file(app + QStringLiteral("/index.php")), QByteArray("<?php echo 'hi';"));
        QCOMPARE(read_file(app + QStringLiteral("/assets/big.bin")), big);
        QVERIFY(!QFileInfo::exists(app + QStringLiteral("/__MACOSX")));
        // The package's own halvex.json is replaced by the product record, non-ASCII kept as it is.
        const QByteArray metadata = read_file(app + QStringLiteral("/halvex.json"));
        // An indent of four and ensure_ascii switched off give the exact bytes expected. The two
        // checks after it pin the text and the key order without relying on dump() for both sides.
        QCOMPARE(metadata, QByteArray::fromStdString(product.dump(4, ' ', false)));
        QVERIFY(metadata.contains("Kişisel günlük — ğüşıöç ✓"));
        QVERIFY(metadata.startsWith("{\n    \"id\": \"blog\",\n    \"name\": \"Blog\","));

        // The downloaded archive is named after the product's id; neither it nor a staging folder
        // may stay behind after a success.
        QVERIFY(!QFileInfo::exists(_temp_path(QStringLiteral("halvex_install_blog.zip"))));
        QVERIFY(_staging_folders().isEmpty());
    }

    // Without a length no share of the download can be worked out, so it reports nothing: 0 comes
    // from the start and 90, 95 and 100 from the steps after the download.
    void progress_without_announced_length()
    {
        HttpTestResponse response = HttpTestResponse::ok(
            zip_of({{QStringLiteral("index.html"), noise(300 * 1024)}}), "application/zip");
        response.send_length = false;
        _server.set_response(QStringLiteral("/nolength.zip"), response);
        RunRecord run;
        _run(_product(QStringLiteral("nolength"), QStringLiteral("/nolength.zip")), run);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(run.success, qPrintable(run.message));
        QCOMPARE(run.progress, (QList<int>{0, 90, 95, 100}));
    }

    void follows_redirects()
    {
        // The archive is registered at the second address alone, so finding its content in the app
        // folder proves that the redirect was followed.
        _serve_zip(QStringLiteral("/real.zip"), zip_of({{QStringLiteral("index.html"), "moved"}}));
        _server.set_response(QStringLiteral("/moved.zip"), HttpTestResponse::redirect("/real.zip"));
        RunRecord run;
        _run(_product(QStringLiteral("moved"), QStringLiteral("/moved.zip")), run);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(run.success, qPrintable(run.message));
        QCOMPARE(read_file(_app_folder(QStringLiteral("moved")) + QStringLiteral("/index.html")),
                 QByteArray("moved"));
    }

    void package_layout_data()
    {
        // `entries` is the archive in order, `files` the expected result in the order of
        // tree_of(), and `flattened` tells whether the status about the package structure must
        // appear. A package is flattened when a single folder is left at the top after the ignored
        // names are set aside.
        QTest::addColumn<Entries>("entries");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<bool>("flattened");

        QTest::newRow("folder and __MACOSX") << Entries{{QStringLiteral("site/index.php"), "a"},
                                                        {QStringLiteral("__MACOSX/site/._index.php"), "m"}}
                                             << QStringList{QStringLiteral("index.php=a")} << true;
        // Ignored names beside the top folder do not stop the flattening and are not carried
        // along: .env is missing from the result just like .DS_Store and Thumbs.db.
        QTest::newRow("folder and dot-file") << Entries{{QStringLiteral("site/"), {}},
                                                        {QStringLiteral("site/index.php"), "a"},
                                                        {QStringLiteral(".env"), "S=1"},
                                                        {QStringLiteral(".DS_Store"), "x"},
                                                        {QStringLiteral("Thumbs.db"), "t"}}
                                             << QStringList{QStringLiteral("index.php=a")} << true;
        // One level is lifted and no more: outer/inner/x.txt becomes inner/x.txt, although "inner"
        // is again a single folder.
        QTest::newRow("nested single folders flatten once")
            << Entries{{QStringLiteral("outer/inner/x.txt"), "x"}}
            << QStringList{QStringLiteral("inner/x.txt=x")} << true;
        QTest::newRow("file and folder")
            << Entries{{QStringLiteral("index.php"), "a"}, {QStringLiteral("assets/app.css"), "c"}}
            << QStringList{QStringLiteral("assets/app.css=c"), QStringLiteral("index.php=a")} << false;
        // README.md is an ordinary name, so the top holds two entries and "site" stays.
        QTest::newRow("folder and README")
            << Entries{{QStringLiteral("site/index.php"), "a"}, {QStringLiteral("README.md"), "r"}}
            << QStringList{QStringLiteral("README.md=r"), QStringLiteral("site/index.php=a")} << false;
        // A single entry at the top is not enough; it has to be a folder.
        QTest::newRow("lone file") << Entries{{QStringLiteral("index.html"), "h"}}
                                   << QStringList{QStringLiteral("index.html=h")} << false;
        // With nothing but ignored names there is no folder to lift, and the files that flattening
        // would have left behind are kept.
        QTest::newRow("only ignored names keep everything")
            << Entries{{QStringLiteral(".env"), "S=1"}, {QStringLiteral("__MACOSX/x"), "m"}}
            << QStringList{QStringLiteral(".env=S=1"), QStringLiteral("__MACOSX/x=m")} << false;
        // Steps up are removed, not resolved: "a/../../b.txt" becomes "a/b.txt". Both names
        // therefore end up inside the app folder.
        QTest::newRow("parent steps dropped")
            << Entries{{QStringLiteral("../../x.txt"), "x"}, {QStringLiteral("a/../../b.txt"), "b"}}
            << QStringList{QStringLiteral("a/b.txt=b"), QStringLiteral("x.txt=x")} << false;
        // A leading slash or drive is cut off and backslashes separate folders, so
        // "C:\Windows\evil.txt" becomes "Windows/evil.txt" on each platform.
        QTest::newRow("absolute and drive names")
            << Entries{{QStringLiteral("/etc/evil.txt"), "e"},
                       {QStringLiteral("C:\\Windows\\evil.txt"), "w"},
                       {QStringLiteral("D:relative.txt"), "d"}}
            << QStringList{QStringLiteral("Windows/evil.txt=w"), QStringLiteral("etc/evil.txt=e"),
                           QStringLiteral("relative.txt=d")}
            << false;
    }

    void package_layout()
    {
        QFETCH(Entries, entries);
        QFETCH(QStringList, files);
        QFETCH(bool, flattened);
        _serve_zip(QStringLiteral("/layout.zip"), zip_of(entries));
        RunRecord run;
        _run(_product(QStringLiteral("layout"), QStringLiteral("/layout.zip")), run);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(run.success, qPrintable(run.message));
        QCOMPARE(tree_of(_app_folder(QStringLiteral("layout"))), files);
        // The status is the visible sign of flattening, so it must appear in exactly those rows
        // that expect it.
        QCOMPARE(run.statuses.contains(QStringLiteral("Paket yapısı optimize ediliyor...")), flattened);
        QVERIFY(_staging_folders().isEmpty());
        // Nothing was written outside the app folder.
        QCOMPARE(
            QDir(_workdir->systems_root()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList{QStringLiteral("layout")});
        // Looks one place further, at the top of the work directory, for the row with the name
        // "../../x.txt".
        QVERIFY(!QFileInfo::exists(_workdir->path(QStringLiteral("x.txt"))));
    }

    // Tests the cleaning of entry names alone, without server or worker; package_layout() sees the
    // same rules at work in a whole installation.
    void relative_entry_path_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("relative");
        QTest::newRow("plain") << QStringLiteral("site/index.php") << QStringLiteral("site/index.php");
        QTest::newRow("parents") << QStringLiteral("../../x.txt") << QStringLiteral("x.txt");
        // Resolving the steps would give "c". Removing them gives "a/b/c", which cannot climb,
        // however many ".." a name holds.
        QTest::newRow("inner parents removed, not resolved")
            << QStringLiteral("a/b/../../c") << QStringLiteral("a/b/c");
        QTest::newRow("absolute") << QStringLiteral("/etc/x") << QStringLiteral("etc/x");
        QTest::newRow("drive and backslashes")
            << QStringLiteral("C:\\Windows\\x.dll") << QStringLiteral("Windows/x.dll");
        QTest::newRow("drive without separator") << QStringLiteral("c:x") << QStringLiteral("x");
        QTest::newRow("UNC") << QStringLiteral("\\\\server\\share\\f") << QStringLiteral("server/share/f");
        QTest::newRow("dots and empties") << QStringLiteral("./a//b/./") << QStringLiteral("a/b");
        // Nothing usable is left, so the result is empty; a null and an empty QString compare as
        // equal.
        QTest::newRow("nothing left") << QStringLiteral("../..") << QString();
        // A step is dropped when it is exactly "." or ".."; other names that begin with dots are
        // kept.
        QTest::newRow("dotted names stay") << QStringLiteral("...x/.env") << QStringLiteral("...x/.env");
    }

    void relative_entry_path()
    {
        QFETCH(QString, name);
        QFETCH(QString, relative);
        QCOMPARE(InstallWorker::relative_entry_path(name), relative);
    }

    void extraction_restores_modes_and_times()
    {
        // Both times end in even seconds (6 and 10) because the ZIP header counts in steps of two;
        // an odd second could not come back unchanged.
        const QDateTime script_time(QDate(2020, 1, 2), QTime(3, 4, 6));
        const QDateTime folder_time(QDate(2019, 5, 6), QTime(7, 8, 10));
        ZipBuilder builder;
        // with_mode() and with_time() apply to the entry added just before them: 0750 belongs to
        // site/bin/, 04755 to run.sh and 0600 to secret.txt.
        builder.add_folder(QStringLiteral("site/"))
            .add_folder(QStringLiteral("site/bin/"))
            .with_mode(0750)
            .with_time(folder_time)
            .add_file(QStringLiteral("site/bin/run.sh"), "#!/bin/sh\necho ran\n")
            .with_mode(04755) // set-user-id: never restored
            .with_time(script_time)
            .add_file(QStringLiteral("site/secret.txt"), "s")
            .with_mode(0600)
            .add_file(QStringLiteral("site/plain.txt"), "p"); // no mode stored: the default stays
        _serve_zip(QStringLiteral("/modes.zip"), builder.build());
        RunRecord run;
        _run(_product(QStringLiteral("modes"), QStringLiteral("/modes.zip")), run);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(run.success, qPrintable(run.message));

        const QString app = _app_folder(QStringLiteral("modes"));
        // Keeps the owner, group and other bits. QFileInfo also reports separate bits for the
        // current user, which would make an exact comparison fail.
        const auto mode_of = [](const QString &path) {
            return QFileInfo(path).permissions() & (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                    QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                                    QFile::ReadOther | QFile::WriteOther | QFile::ExeOther);
        };
        const QString script = app + QStringLiteral("/bin/run.sh");
        // 04755 without its set-user-id bit is 0755: read, write and run for the owner, read and
        // run for group and others.
        QCOMPARE(mode_of(script), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                      QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
        QCOMPARE(QFileInfo(script).lastModified(), script_time);
        QCOMPARE(mode_of(app + QStringLiteral("/secret.txt")), QFile::ReadOwner | QFile::WriteOwner);
        QCOMPARE(mode_of(app + QStringLiteral("/bin")),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup);
        // Creating run.sh changes the time of the folder that holds it, so this holds only if
        // folder times are set after their files are written.
        QCOMPARE(QFileInfo(app + QStringLiteral("/bin")).lastModified(), folder_time);
        // The exact default mode depends on the umask of the user, so the test asks just for owner
        // write and no run bit.
        QVERIFY(QFileInfo(app + QStringLiteral("/plain.txt")).permissions() & QFile::WriteOwner);
        QVERIFY(!(QFileInfo(app + QStringLiteral("/plain.txt")).permissions() & QFile::ExeOwner));

        // The run bit is real: the script runs as it came.
        QProcess process;
        process.start(script, {});
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.readAllStandardOutput(), QByteArray("ran\n"));
        // The mask 07000 covers set-user-id, set-group-id and the sticky bit. QFile has no
        // permission flags for them, so stat() has to be asked.
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(script).constData(), &info), 0);
        QCOMPARE(info.st_mode & 07000, 0u);
    }

    void extended_timestamp_wins_over_the_header_time()
    {
        // The header's local time has two-second steps; the extended field keeps the exact second.
        const QDateTime header_time(QDate(2020, 1, 2), QTime(3, 4, 6));
        // The second is odd and the date differs from the header's, so an exact match can come
        // from the extended field alone.
        const QDateTime exact(QDate(2021, 7, 8), QTime(9, 10, 11), Qt::UTC);
        ZipBuilder builder;
        builder.add_file(QStringLiteral("site/a.txt"), "a")
            .with_time(header_time)
            .with_extended_time(exact)
            .add_file(QStringLiteral("site/b.txt"), "b")
            .with_time(header_time);
        _serve_zip(QStringLiteral("/times.zip"), builder.build());
        RunRecord run;
        _run(_product(QStringLiteral("times"), QStringLiteral("/times.zip")), run);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(run.success, qPrintable(run.message));
        // The extended field holds a moment in UTC and the header a local time; both are compared
        // as local times here. b.txt has no extended field and shows that the header's time is
        // then used.
        QCOMPARE(QFileInfo(_app_folder(QStringLiteral("times")) + QStringLiteral("/a.txt")).lastModified(),
                 exact.toLocalTime());
        QCOMPARE(QFileInfo(_app_folder(QStringLiteral("times")) + QStringLiteral("/b.txt")).lastModified(),
                 header_time);
    }

    void in_tree_links_are_restored_as_links()
    {
        // Link texts count from the link's own folder. For public/lib.php the path goes up to the
        // app folder, through vendor to node_modules/tool, up to node_modules, up to the app
        // folder, and there to lib.compiled.php. Read as plain text, without following vendor, the
        // same steps would leave the app folder, so the check has to follow links.
        ZipBuilder builder;
        // Links may come before what they point to.
        builder.add_symlink(QStringLiteral("site/lib.inc"), QStringLiteral("lib.compiled.php"))
            .add_symlink(QStringLiteral("site/node_modules/.bin/tool"), QStringLiteral("../tool/cli.sh"))
            .add_file(QStringLiteral("site/lib.compiled.php"), "<?php return 42;")
            .add_file(QStringLiteral("site/node_modules/tool/cli.sh"), "#!/bin/sh\necho tool ran\n")
            .with_mode(0755)
            // A chain of two links, a link to a folder, a link whose ".." steps up from where a linked
            // folder leads (node_modules/tool, not the app folder), a link to the app folder itself and
            // one whose target is missing.
            .add_symlink(QStringLiteral("site/first"), QStringLiteral("second"))
            .add_symlink(QStringLiteral("site/second"), QStringLiteral("node_modules/tool/cli.sh"))
            .add_symlink(QStringLiteral("site/vendor"), QStringLiteral("node_modules/tool"))
            .add_symlink(QStringLiteral("site/public/lib.php"),
                         QStringLiteral("../vendor/../../lib.compiled.php"))
            .add_symlink(QStringLiteral("site/public/root"), QStringLiteral(".."))
            .add_symlink(QStringLiteral("site/cache/current"), QStringLiteral("build-7"));
        _serve_zip(QStringLiteral("/links.zip"), builder.build());
        RunRecord run;
        _run(_product(QStringLiteral("links"), QStringLiteral("/links.zip")), run);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(run.success, qPrintable(run.message));
        QVERIFY(run.statuses.contains(QStringLiteral("Paket yapısı optimize ediliyor...")));

        const QString app = _app_folder(QStringLiteral("links"));
        const QList<std::pair<QString, QString>> links{
            {QStringLiteral("lib.inc"), QStringLiteral("lib.compiled.php")},
            {QStringLiteral("node_modules/.bin/tool"), QStringLiteral("../tool/cli.sh")},
            {QStringLiteral("first"), QStringLiteral("second")},
            {QStringLiteral("second"), QStringLiteral("node_modules/tool/cli.sh")},
            {QStringLiteral("vendor"), QStringLiteral("node_modules/tool")},
            {QStringLiteral("public/lib.php"), QStringLiteral("../vendor/../../lib.compiled.php")},
            {QStringLiteral("public/root"), QStringLiteral("..")},
            {QStringLiteral("cache/current"), QStringLiteral("build-7")}};
        for (const auto &[path, text] : links) {
            // symlink_status() looks at the link itself. A call that follows links would report
            // cache/current as missing, since its target does not exist.
            const std::filesystem::path link = QFileInfo(app + u'/' + path).filesystemFilePath();
            QVERIFY2(std::filesystem::is_symlink(std::filesystem::symlink_status(link)), qPrintable(path));
            // The text must be the one from the archive, character for character: not made
            // absolute and not shortened, so the app folder can be moved as a whole.
            QCOMPARE(QString::fromStdString(std::filesystem::read_symlink(link).string()), text);
        }
        // Reading through the links shows that they lead to the right files as well as carrying
        // the right text; "first" goes through "second" to the script.
        QCOMPARE(read_file(app + QStringLiteral("/lib.inc")), QByteArray("<?php return 42;"));
        QCOMPARE(read_file(app + QStringLiteral("/public/lib.php")), QByteArray("<?php return 42;"));
        QCOMPARE(read_file(app + QStringLiteral("/first")), QByteArray("#!/bin/sh\necho tool ran\n"));
        QVERIFY(QFileInfo(app + QStringLiteral("/vendor/cli.sh")).isFile());
        QVERIFY(QFileInfo(app + QStringLiteral("/public/root/lib.compiled.php")).isFile());
        // exists() follows the link, so it is false here, although the loop above has found the
        // link itself.
        QVERIFY(!QFileInfo::exists(app + QStringLiteral("/cache/current")));

        // The tool starts through its link, as a package script does.
        QProcess tool;
        tool.start(app + QStringLiteral("/node_modules/.bin/tool"), {});
        QVERIFY(tool.waitForFinished(10000));
        // UnknownError is what QProcess returns as long as no error has happened.
        QCOMPARE(tool.error(), QProcess::UnknownError);
        QCOMPARE(tool.readAllStandardOutput(), QByteArray("tool ran\n"));
    }

    void links_can_be_restored_as_copies()
    {
        // Where links cannot be made (Windows without the right), each in-tree link becomes a copy of
        // what it points to: a folder's copy holds copies of the links inside it.
        ZipBuilder builder;
        // "alias" comes before the folder it points to, and that folder holds a link of its own,
        // so copies must wait for their targets: alias/run is a copy of pkg/run, which is a copy
        // of pkg/cli.sh.
        builder.add_symlink(QStringLiteral("site/alias"), QStringLiteral("pkg"))
            .add_file(QStringLiteral("site/pkg/cli.sh"), "#!/bin/sh\necho tool ran\n")
            .with_mode(0755)
            .add_symlink(QStringLiteral("site/pkg/run"), QStringLiteral("cli.sh"))
            .add_symlink(QStringLiteral("site/first"), QStringLiteral("second"))
            .add_symlink(QStringLiteral("site/second"), QStringLiteral("pkg/cli.sh"))
            .add_symlink(QStringLiteral("site/missing"), QStringLiteral("not-there"))
            .add_symlink(QStringLiteral("site/pkg/up"), QStringLiteral(".."));
        _serve_zip(QStringLiteral("/copies.zip"), builder.build());
        RunRecord run;
        // The time-out is the default value, given here just to reach the parameter after it.
        _run(_product(QStringLiteral("copies"), QStringLiteral("/copies.zip")), run, 30000,
             InstallWorker::LinkRestore::AsCopies);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(run.success, qPrintable(run.message));

        const QString app = _app_folder(QStringLiteral("copies"));
        // Hidden and System make sure that a leftover entry, even a link without a target, would
        // appear in the list and fail the comparison.
        QDirIterator it(app, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        QStringList kinds;
        while (it.hasNext()) {
            const QFileInfo info(it.next());
            const QString relative = QDir(app).relativeFilePath(info.filePath());
            // A link is marked " link", a folder "/" and a file "=" with its content. The link is
            // asked for first because isDir() follows links and would take a link to a folder for
            // a folder.
            if (relative != QLatin1String("halvex.json"))
                kinds.append(relative + (info.isSymLink() ? QStringLiteral(" link")
                                         : info.isDir()   ? QStringLiteral("/")
                                                        : QStringLiteral("=") + read_file(info.filePath())));
        }
        kinds.sort();
        const QString script = QStringLiteral("#!/bin/sh\necho tool ran\n");
        // Two links have no place in the list: "missing" has nothing to copy, and pkg/up leads to
        // the app folder that contains it, so a copy would have to contain itself. For the same
        // reason there is no alias/up.
        QCOMPARE(kinds,
                 (QStringList{QStringLiteral("alias/"), QStringLiteral("alias/cli.sh=") + script,
                              QStringLiteral("alias/run=") + script, QStringLiteral("first=") + script,
                              QStringLiteral("pkg/"), QStringLiteral("pkg/cli.sh=") + script,
                              QStringLiteral("pkg/run=") + script, QStringLiteral("second=") + script}));
        // The copy of a copy still has the run bit that pkg/cli.sh got from its mode 0755.
        QVERIFY(QFileInfo(app + QStringLiteral("/alias/run")).isExecutable());
    }

    void refused_links_data()
    {
        // `archive` is the finished ZIP; refused_links() looks for `entry` right after the fixed
        // start of the message and for `reason` anywhere in it.
        QTest::addColumn<QByteArray>("archive");
        QTest::addColumn<QString>("entry");  // the entry the message names
        QTest::addColumn<QString>("reason"); // part of the message
        // One ordinary file and one link. With "site" as the only top folder the package is
        // flattened, so links are judged as if site/ were the app folder.
        const auto with_file = [](const QString &link, const QString &text) {
            return ZipBuilder()
                .add_file(QStringLiteral("site/index.php"), "a")
                .add_symlink(link, text)
                .build();
        };
        const QString out = QStringLiteral("leads out of the app folder");
        const QString absolute = QStringLiteral("points to an absolute path");
        QTest::newRow("absolute") << with_file(QStringLiteral("site/passwd"), QStringLiteral("/etc/passwd"))
                                  << QStringLiteral("site/passwd") << absolute;
        // A leading backslash counts as absolute and a drive without a separator does too, also on
        // systems where both are ordinary characters, so a package is judged alike everywhere.
        QTest::newRow("backslash absolute")
            << with_file(QStringLiteral("site/w"), QStringLiteral("\\Windows")) << QStringLiteral("site/w")
            << absolute;
        QTest::newRow("drive") << with_file(QStringLiteral("site/w"), QStringLiteral("C:Windows"))
                               << QStringLiteral("site/w") << absolute;
        // The link lies directly in the app folder, so a single step up is already outside.
        QTest::newRow("parent of the app folder")
            << with_file(QStringLiteral("site/up"), QStringLiteral("..")) << QStringLiteral("site/up") << out;
        // The single top folder becomes the app folder: its neighbours in the archive are outside.
        QTest::newRow("beside the top folder")
            << with_file(QStringLiteral("site/other"), QStringLiteral("../other-site/x"))
            << QStringLiteral("site/other") << out;
        // From site/a the steps lead to the app folder, into c, back to the app folder and then
        // two levels further up; going down in between does not pay for them.
        QTest::newRow("down then far up")
            << with_file(QStringLiteral("site/a/b"), QStringLiteral("../c/../../../x"))
            << QStringLiteral("site/a/b") << out;
        // Backslashes separate steps as slashes do, so this is the same as "../../x".
        QTest::newRow("backslash steps") << with_file(QStringLiteral("site/b"), QStringLiteral("..\\..\\x"))
                                         << QStringLiteral("site/b") << out;
        // index.php lies at the top beside the link, so nothing is flattened: the archive's top is
        // the app folder, and one step up leaves it.
        QTest::newRow("not flattened: the parent of the staging folder")
            << ZipBuilder()
                   .add_file(QStringLiteral("index.php"), "a")
                   .add_symlink(QStringLiteral("up"), QStringLiteral("../x"))
                   .build()
            << QStringLiteral("up") << out;
        // The text of site/a stays inside by itself; it leads out through b. The message names the
        // link the check started from, not the one further along.
        QTest::newRow("chain leading out")
            << ZipBuilder()
                   .add_file(QStringLiteral("site/index.php"), "a")
                   .add_symlink(QStringLiteral("site/a"), QStringLiteral("b/secret"))
                   .add_symlink(QStringLiteral("site/b"), QStringLiteral("../.."))
                   .build()
            << QStringLiteral("site/a") << out;
        // d leads to deep/er, so the three steps up go to deep, to the app folder and then out of
        // it.
        QTest::newRow("link to a folder, then up")
            << ZipBuilder()
                   .add_file(QStringLiteral("site/deep/er/x"), "x")
                   .add_symlink(QStringLiteral("site/d"), QStringLiteral("deep/er"))
                   .add_symlink(QStringLiteral("site/e"), QStringLiteral("d/../../.."))
                   .build()
            << QStringLiteral("site/e") << out;
        // Read as text alone, "sub/x/../.." is the app folder; sub/x leads to the app folder, so it is
        // its parent.
        QTest::newRow("up from a link to an upper folder")
            << ZipBuilder()
                   .add_file(QStringLiteral("site/sub/index.php"), "a")
                   .add_symlink(QStringLiteral("site/sub/x"), QStringLiteral(".."))
                   .add_symlink(QStringLiteral("site/y"), QStringLiteral("sub/x/../../secret"))
                   .build()
            << QStringLiteral("site/y") << out;
        // Each link leads to the other, so following them has to stop with an error instead of
        // going round for ever.
        QTest::newRow("loop") << ZipBuilder()
                                     .add_file(QStringLiteral("site/index.php"), "a")
                                     .add_symlink(QStringLiteral("site/a"), QStringLiteral("b"))
                                     .add_symlink(QStringLiteral("site/b"), QStringLiteral("a"))
                                     .build()
                              << QStringLiteral("site/a") << QStringLiteral("loop of links");
        QTest::newRow("empty") << with_file(QStringLiteral("site/e"), QString()) << QStringLiteral("site/e")
                               << QStringLiteral("the link is empty");
        // A later entry inside the link's name would be written through the link: the name is taken.
        QTest::newRow("files under the link's name")
            << ZipBuilder()
                   .add_file(QStringLiteral("site/real/x"), "x")
                   .add_symlink(QStringLiteral("site/lib"), QStringLiteral("real"))
                   .add_file(QStringLiteral("site/lib/evil.php"), "e")
                   .build()
            << QStringLiteral("site/lib")
            << QStringLiteral("another entry of the archive has the link's name");
        // The rule covers links as well as files: site/lib/y needs site/lib to be a folder, but
        // that name is already a link.
        QTest::newRow("a link inside a linked folder")
            << ZipBuilder()
                   .add_file(QStringLiteral("site/real/x"), "x")
                   .add_symlink(QStringLiteral("site/lib"), QStringLiteral("real"))
                   .add_symlink(QStringLiteral("site/lib/y"), QStringLiteral("x"))
                   .build()
            << QStringLiteral("site/lib")
            << QStringLiteral("another entry of the archive has the link's name");
    }

    void refused_links()
    {
        QFETCH(QByteArray, archive);
        QFETCH(QString, entry);
        QFETCH(QString, reason);
        _serve_zip(QStringLiteral("/links.zip"), archive);
        RunRecord run;
        _run(_product(QStringLiteral("links"), QStringLiteral("/links.zip")), run);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(!run.success);
        // The message is the fixed start, then the entry's name as it stands in the archive, then
        // the reason, so a user can find the entry.
        QVERIFY2(run.message.startsWith(QStringLiteral("Kurulum Hatası: Extract/Move Error: ") + entry +
                                        QStringLiteral(": ")),
                 qPrintable(run.message));
        QVERIFY2(run.message.contains(reason), qPrintable(run.message));
        // Nothing is installed, no link was written as text, and nothing appeared outside.
        QVERIFY(!FileTree::entry_exists(_app_folder(QStringLiteral("links"))));
        QVERIFY(_staging_folders().isEmpty());
        QVERIFY(!FileTree::entry_exists(_temp_path(QStringLiteral("x"))));
        QVERIFY(!FileTree::entry_exists(_temp_path(QStringLiteral("other-site"))));
    }

    void failures_data()
    {
        // `downloads` tells whether a request must reach the server; it separates products refused
        // beforehand from failures during or after the download.
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("url");       // a path on the test server, or a whole address
        QTest::addColumn<QByteArray>("served"); // served at the path when not empty
        QTest::addColumn<QString>("message");   // the whole message, or its beginning when it ends in ": "
        QTest::addColumn<bool>("downloads");

        // `install` is also the beginning of `extract`, so a row that expects the shorter text
        // needs the extra check in failures() to tell them apart.
        const QString api = QStringLiteral("İndirme bağlantısı bulunamadı (API Error).");
        const QString install = QStringLiteral("Kurulum Hatası: ");
        const QString extract = QStringLiteral("Kurulum Hatası: Extract/Move Error: ");
        const QString network = QStringLiteral("Ağ Hatası: ");
        const QString corrupt = QStringLiteral("İndirilen dosya bozuk (ZIP Hatası).");
        const QByteArray good = zip_of({{QStringLiteral("index.html"), "h"}});

        QTest::newRow("no download_url")
            << QStringLiteral("app") << QString() << QByteArray() << api << false;
        // The id becomes the name of the app folder, so an id that is empty, steps up, holds a
        // separator or a colon is refused before anything is fetched. A good archive is served in
        // these rows, which leaves the id as the only cause.
        QTest::newRow("id ..") << QStringLiteral("..") << QStringLiteral("/f.zip") << good << install
                               << false;
        QTest::newRow("id .") << QStringLiteral(".") << QStringLiteral("/f.zip") << good << install << false;
        QTest::newRow("id with slash")
            << QStringLiteral("../evil") << QStringLiteral("/f.zip") << good << install << false;
        QTest::newRow("id with backslash")
            << QStringLiteral("a\\b") << QStringLiteral("/f.zip") << good << install << false;
        QTest::newRow("id with drive")
            << QStringLiteral("C:evil") << QStringLiteral("/f.zip") << good << install << false;
        QTest::newRow("empty id") << QString() << QStringLiteral("/f.zip") << good << install << false;
        // On Windows a colon names an alternate data stream: refused everywhere, not only as a drive.
        QTest::newRow("id with colon")
            << QStringLiteral("app:v2") << QStringLiteral("/f.zip") << good << install << false;
        QTest::newRow("id ending in colon")
            << QStringLiteral("blog:") << QStringLiteral("/f.zip") << good << install << false;
        // A file or ftp address and one without a scheme are refused before a request is made.
        QTest::newRow("file address") << QStringLiteral("app") << QStringLiteral("file:///etc/passwd")
                                      << QByteArray() << install << false;
        QTest::newRow("ftp address") << QStringLiteral("app") << QStringLiteral("ftp://127.0.0.1/f.zip")
                                     << QByteArray() << install << false;
        QTest::newRow("relative address")
            << QStringLiteral("app") << QStringLiteral("f.zip") << QByteArray() << install << false;
        // Nothing is set for this path. The request still reaches the server, so `downloads` is
        // true although no archive arrives.
        QTest::newRow("404") << QStringLiteral("app") << QStringLiteral("/missing.zip") << QByteArray()
                             << network << true;
        // The first address is acceptable, so a request goes out; the refusal comes with the
        // redirect and counts as a network error.
        QTest::newRow("redirect to a file address")
            << QStringLiteral("app") << QStringLiteral("/to-file.zip") << QByteArray() << network << true;
        QTest::newRow("text instead of a ZIP") << QStringLiteral("app") << QStringLiteral("/f.zip")
                                               << QByteArray("just some text\n") << corrupt << true;
        // The response is set in failures() itself, because an empty `served` means that there is
        // nothing to serve.
        QTest::newRow("empty file") << QStringLiteral("app") << QStringLiteral("/empty.zip") << QByteArray()
                                    << corrupt << true;
        // 4000 noise bytes do not shrink below 3000, so the cut surely removes the directory at
        // the archive's end.
        QTest::newRow("cut-off archive")
            << QStringLiteral("app") << QStringLiteral("/f.zip")
            << zip_of({{QStringLiteral("a.txt"), noise(4000)}}).left(3000) << corrupt << true;

        // Stored without compression, the content appears in the archive as it is and can be
        // changed there. The replacement has the same length, so the offsets stay right and the
        // checksum alone no longer fits.
        QByteArray bad_crc = ZipBuilder()
                                 .add_file(QStringLiteral("site/a.txt"), "MARKER" + QByteArray(500, 'x'),
                                           ZipBuilder::Method::Store)
                                 .build();
        bad_crc.replace("MARKER", "MARKEX");
        QTest::newRow("damaged stored entry")
            << QStringLiteral("app") << QStringLiteral("/f.zip") << bad_crc << corrupt << true;
        QByteArray bad_deflate =
            zip_of({{QStringLiteral("a.txt"), QByteArray("lorem ipsum dolor ").repeated(3000)}});
        // A local header takes 30 bytes plus 5 for the name "a.txt", so overwriting from byte 50
        // on leaves the header whole and hits what follows it.
        for (int i = 50; i < 90; ++i)
            bad_deflate[i] = static_cast<char>(0xff);
        QTest::newRow("damaged deflate data")
            << QStringLiteral("app") << QStringLiteral("/f.zip") << bad_deflate << corrupt << true;
        // The central directory points past the end of the archive for its entry.
        QByteArray bad_offset = zip_of({{QStringLiteral("a.txt"), QByteArray("hello ").repeated(100)}});
        // Finds the signature that starts an entry in the central directory. The length 4 is given
        // so that exactly these bytes are searched for.
        const qsizetype central = bad_offset.indexOf(QByteArray("PK\x01\x02", 4));
        QVERIFY(central > 0);
        // The local header's offset is stored at byte 42 of that entry, lowest byte first. Writing
        // 00 00 00 7f makes it 0x7f000000, far beyond the end of this small archive.
        for (int i = 0; i < 4; ++i)
            bad_offset[central + 42 + i] = static_cast<char>(i == 3 ? 0x7f : 0x00);
        QTest::newRow("entry offset past the end")
            << QStringLiteral("app") << QStringLiteral("/f.zip") << bad_offset << corrupt << true;
        // The archive itself is sound but its entry cannot be unpacked, so the message is the one
        // about extracting and not the one about a damaged file; the next row is alike.
        QTest::newRow("encrypted entry")
            << QStringLiteral("app") << QStringLiteral("/f.zip")
            << ZipBuilder().add_encrypted_file(QStringLiteral("secret.txt"), "secret", "password").build()
            << extract << true;
        QTest::newRow("unsupported method")
            << QStringLiteral("app") << QStringLiteral("/f.zip")
            << ZipBuilder::with_compression_method(
                   ZipBuilder().add_file(QStringLiteral("a.txt"), "hello", ZipBuilder::Method::Store).build(),
                   93)
            << extract << true;
    }

    void failures()
    {
        QFETCH(QString, id);
        QFETCH(QString, url);
        QFETCH(QByteArray, served);
        QFETCH(QString, message);
        QFETCH(bool, downloads);

        _server.set_response(QStringLiteral("/empty.zip"), HttpTestResponse::ok({}, "application/zip"));
        _server.set_response(QStringLiteral("/to-file.zip"),
                             HttpTestResponse::redirect("file:///etc/passwd"));
        if (!served.isEmpty())
            _server.set_response(url, HttpTestResponse::ok(served, "application/zip"));

        // The path given here is never requested: the branches below either remove the address or
        // replace it.
        ProductRecord product = _product(id, QStringLiteral("/unused"));
        // An empty `url` stands for a record without the member, a leading slash for a path on the
        // test server, and other text is used as it is, so that addresses the server could not
        // produce can be tested.
        if (url.isEmpty())
            product.erase("download_url");
        else
            product["download_url"] =
                to_utf8(url.startsWith(QLatin1Char('/')) ? _server.url(url).toString() : url);

        // The server keeps its requests from earlier rows, so the test compares counts instead of
        // expecting a fixed number.
        const int requests_before = _server.requests().size();
        RunRecord run;
        _run(product, run);
        if (QTest::currentTestFailed())
            return;

        QVERIFY(!run.success);
        // A message ending in ": " is the beginning alone, and some detail must follow it. For the
        // general installation error the extraction error is ruled out, since both begin alike.
        if (message.endsWith(QLatin1String(": "))) {
            QVERIFY2(run.message.startsWith(message), qPrintable(run.message));
            QVERIFY2(run.message.size() > message.size(), qPrintable(run.message));
            if (message == QLatin1String("Kurulum Hatası: "))
                QVERIFY2(!run.message.contains(QLatin1String("Extract/Move")), qPrintable(run.message));
        } else {
            QCOMPARE(run.message, message);
        }
        QCOMPARE(_server.requests().size() > requests_before, downloads);
        if (!downloads) {
            // Nothing happened: the only signal is the result, and the systems root is untouched.
            QCOMPARE(run.events.size(), 1);
            QVERIFY(QDir(_workdir->systems_root()).isEmpty());
        }
        // For rows with another id this holds trivially; for the id "app" it shows that no failure
        // leaves a folder behind.
        QVERIFY(!QFileInfo::exists(_app_folder(QStringLiteral("app"))));
        QVERIFY(_staging_folders().isEmpty());
        QVERIFY(!QFileInfo::exists(_workdir->path(QStringLiteral("evil"))));
    }

    void interrupted_downloads_data()
    {
        QTest::addColumn<HttpTestResponse>("response");
        const QByteArray zip = zip_of({{QStringLiteral("a.txt"), noise(20000)}});

        // The server announces the size of the whole archive, over 20000 bytes, but sends 5000.
        // The copy below differs only in that it stalls after those bytes.
        HttpTestResponse truncated = HttpTestResponse::ok(zip.left(5000), "application/zip");
        truncated.announced_length = zip.size();
        HttpTestResponse stalled_body = truncated;
        stalled_body.stall_after_body = true;
        // Here not even the headers arrive, so the time-out has to cover the wait for the answer
        // as well as gaps in the body.
        HttpTestResponse no_answer;
        no_answer.stall_before_answer = true;

        QTest::newRow("body shorter than its length") << truncated;
        QTest::newRow("stall in the body") << stalled_body;
        QTest::newRow("stall before the answer") << no_answer;
    }

    void interrupted_downloads()
    {
        QFETCH(HttpTestResponse, response);
        _server.set_response(QStringLiteral("/cut.zip"), response);
        RunRecord run;
        // A stall limit of 300 ms instead of 30 s lets the stalling rows fail quickly.
        _run(_product(QStringLiteral("cut"), QStringLiteral("/cut.zip")), run, 300);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(!run.success);
        QVERIFY2(run.message.startsWith(QStringLiteral("Ağ Hatası: ")), qPrintable(run.message));
        // A partial download must not get as far as extraction, where it would be reported as a
        // damaged file instead of a network error.
        QVERIFY(!run.statuses.contains(QStringLiteral("Dosyalar çıkartılıyor...")));
        QVERIFY(!QFileInfo::exists(_app_folder(QStringLiteral("cut"))));
    }

    void failed_reinstall_keeps_installed_app_data()
    {
        QTest::addColumn<HttpTestResponse>("response");
        HttpTestResponse stalled = HttpTestResponse::ok("PK", "application/zip");
        stalled.announced_length = 1000;
        stalled.stall_after_body = true;
        // The sound index.php comes first and the damaged z.txt last, so the fault shows up when
        // "v2" may already have been unpacked. The installed app must not be touched before the
        // whole archive has proved good.
        QByteArray bad_crc = ZipBuilder()
                                 .add_file(QStringLiteral("site/index.php"), "v2")
                                 .add_file(QStringLiteral("site/z.txt"), "MARKER" + QByteArray(500, 'x'),
                                           ZipBuilder::Method::Store)
                                 .build();
        bad_crc.replace("MARKER", "MARKEX");

        QTest::newRow("damaged last entry") << HttpTestResponse::ok(bad_crc, "application/zip");
        // From the app folder "../../etc" leads outside, so the package is refused although its
        // file could be installed.
        QTest::newRow("link out of the app folder") << HttpTestResponse::ok(
            ZipBuilder()
                .add_file(QStringLiteral("site/index.php"), "v2")
                .add_symlink(QStringLiteral("site/config"), QStringLiteral("../../etc"))
                .build(),
            "application/zip");
        QTest::newRow("encrypted entry")
            << HttpTestResponse::ok(ZipBuilder()
                                        .add_file(QStringLiteral("site/index.php"), "v2")
                                        .add_encrypted_file(QStringLiteral("site/s.txt"), "s", "pw")
                                        .build(),
                                    "application/zip");
        QTest::newRow("text file") << HttpTestResponse::ok("not a zip", "text/plain");
        QTest::newRow("404") << HttpTestResponse::error(404);
        QTest::newRow("stall") << stalled;
    }

    void failed_reinstall_keeps_installed_app()
    {
        QFETCH(HttpTestResponse, response);
        _serve_zip(QStringLiteral("/v1.zip"), zip_of({{QStringLiteral("site/index.php"), "v1"},
                                                      {QStringLiteral("site/old.txt"), "old"}}));
        RunRecord first;
        _run(_product(QStringLiteral("blog"), QStringLiteral("/v1.zip")), first);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(first.success, qPrintable(first.message));
        const QString app = _app_folder(QStringLiteral("blog"));
        // The tree and the metadata are saved separately because tree_of() leaves halvex.json out.
        const QStringList installed = tree_of(app);
        const QByteArray metadata = read_file(app + QStringLiteral("/halvex.json"));
        // Makes sure that the first installation is what the test believes it to be; otherwise two
        // equally wrong trees would pass as unchanged.
        QCOMPARE(installed, (QStringList{QStringLiteral("index.php=v1"), QStringLiteral("old.txt=old")}));

        _server.set_response(QStringLiteral("/v2.zip"), response);
        RunRecord second;
        // The short limit is for the row that stalls.
        _run(_product(QStringLiteral("blog"), QStringLiteral("/v2.zip")), second, 300);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(!second.success);
        QCOMPARE(tree_of(app), installed);
        // The metadata must still describe the old version; a new record beside the old files
        // would claim a version that is not installed.
        QCOMPARE(read_file(app + QStringLiteral("/halvex.json")), metadata);
        QVERIFY(_staging_folders().isEmpty());
    }

    void reinstall_replaces_folder_entirely()
    {
        _serve_zip(QStringLiteral("/v1.zip"), zip_of({{QStringLiteral("site/index.php"), "v1"},
                                                      {QStringLiteral("site/old.txt"), "old"}}));
        // This package has no old.txt. If the new files were merely copied over the old folder,
        // that file would survive and the comparison below would fail.
        _serve_zip(QStringLiteral("/v2.zip"), zip_of({{QStringLiteral("site/index.php"), "v2"},
                                                      {QStringLiteral("site/new/x.txt"), "new"}}));
        RunRecord first;
        _run(_product(QStringLiteral("blog"), QStringLiteral("/v1.zip")), first);
        RunRecord second;
        _run(_product(QStringLiteral("blog"), QStringLiteral("/v2.zip")), second);
        // One question covers both runs, since a failure in the first stays recorded during the
        // second.
        if (QTest::currentTestFailed())
            return;
        QVERIFY(first.success && second.success);
        QCOMPARE(tree_of(_app_folder(QStringLiteral("blog"))),
                 (QStringList{QStringLiteral("index.php=v2"), QStringLiteral("new/x.txt=new")}));
    }

    void installer_reports_through_callbacks()
    {
        _serve_zip(QStringLiteral("/blog.zip"), zip_of({{QStringLiteral("index.php"), "a"}}));
        Installer installer;
        QList<int> progress;
        bool finished = false;
        bool success = false;
        QString message;
        bool on_test_thread = true;
        // Starts before install(), so that the first status line cannot be missed.
        StdoutCapture capture;
        installer.install(
            _product(QStringLiteral("blog"), QStringLiteral("/blog.zip")),
            [&](int value) {
                // Joined with the earlier value, so one call on a wrong thread is remembered.
                // Callers may touch their own objects in these callbacks without locking.
                on_test_thread = on_test_thread && QThread::currentThread() == thread();
                progress.append(value);
            },
            [&](bool ok, const QString &text) {
                on_test_thread = on_test_thread && QThread::currentThread() == thread();
                finished = true;
                success = ok;
                message = text;
            });
        // The result is kept instead of being checked at once, so that the capture can end first.
        const bool done = QTest::qWaitFor([&] { return finished; }, 30000);
        // Ends the capture before the first check, because Qt Test writes its own messages to
        // standard output by default.
        QStringList lines = capture.finish_lines();
        QVERIFY(installer.worker);
        QVERIFY(done);
        QVERIFY(success);
        QCOMPARE(message, QStringLiteral("Blog başarıyla kuruldu."));
        QVERIFY(on_test_thread);
        QCOMPARE(progress.first(), 0);
        // Before these come the values of the download, whose number is not fixed, so only the end
        // of the list is compared.
        QCOMPARE(progress.mid(progress.size() - 3), (QList<int>{90, 95, 100}));

        const QString metadata_path =
            QDir::toNativeSeparators(_app_folder(QStringLiteral("blog")) + QStringLiteral("/halvex.json"));
        // The worker prints the metadata line itself; the status lines come through this thread.
        QCOMPARE(lines.removeAll(QStringLiteral("[Installer] Metadata saved to ") + metadata_path), 1);
        // Compared in order once the metadata line is taken out, whose place among them depends on
        // the timing of two threads. There is no line about the package structure, because
        // index.php lies at the top and nothing is flattened.
        QCOMPARE(lines, (QStringList{QStringLiteral("[Installer] İndirme başlatılıyor..."),
                                     QStringLiteral("[Installer] Paket indiriliyor..."),
                                     QStringLiteral("[Installer] Dosyalar çıkartılıyor..."),
                                     QStringLiteral("[Installer] Temizleniyor..."),
                                     QStringLiteral("[Installer] Tamamlandı")}));

        // The next installation replaces the worker.
        const QPointer<InstallWorker> first = installer.worker;
        // Reset for the second run, whose callback stores the success itself: a failed
        // installation leaves it false and the wait at the end runs out.
        finished = false;
        installer.install(_product(QStringLiteral("blog"), QStringLiteral("/blog.zip")), {},
                          [&](bool ok, const QString &) { finished = ok; });
        // A QPointer becomes null when its object is deleted. As no event loop has run since
        // install(), the old worker must have been deleted inside that call.
        QVERIFY(first.isNull());
        QVERIFY(installer.worker);
        QTRY_VERIFY_WITH_TIMEOUT(finished, 30000);
    }

    void second_install_while_running_is_refused()
    {
        // The server does not answer, so the first installation is certain to be still running
        // when the second is asked for.
        HttpTestResponse stalled;
        stalled.stall_before_answer = true;
        _server.set_response(QStringLiteral("/slow.zip"), stalled);
        Installer installer;
        installer.install(_product(QStringLiteral("slow"), QStringLiteral("/slow.zip")), {}, {});
        bool refused = false;
        QString message;
        // The refusal must come through the callback of the second call, with the usual beginning
        // of an installation error, so a caller needs no separate path for it.
        installer.install(_product(QStringLiteral("other"), QStringLiteral("/slow.zip")), {},
                          [&](bool ok, const QString &text) {
                              refused = !ok;
                              message = text;
                          });
        // Polled with the event loop running, so the test passes whether the refusal comes during
        // the call or later through a queued call.
        QTRY_VERIFY(refused);
        QVERIFY(message.startsWith(QStringLiteral("Kurulum Hatası: ")));
        // Ends the first download, which would otherwise go on waiting for its answer.
        installer.shutdown();
    }

    void shutdown_stops_a_running_download()
    {
        // Four bytes of an announced 1,048,576 arrive and then nothing, so the worker is stopped
        // in the middle of the body.
        HttpTestResponse stalled = HttpTestResponse::ok("PK\x03\x04", "application/zip");
        stalled.announced_length = 1 << 20;
        stalled.stall_after_body = true;
        _server.set_response(QStringLiteral("/slow.zip"), stalled);

        Installer installer; // with the full 30 s stall time-out
        bool finished = false;
        QString message;
        installer.install(_product(QStringLiteral("slow"), QStringLiteral("/slow.zip")), {},
                          [&](bool, const QString &text) {
                              finished = true;
                              message = text;
                          });
        // Waits until the request has reached the server; otherwise shutdown() might meet a worker
        // that has not begun its download.
        QTRY_COMPARE(_server.request_count(QStringLiteral("/slow.zip")), 1);
        QElapsedTimer clock;
        clock.start();
        installer.shutdown();
        // Stopped at once rather than after the stall time-out.
        QVERIFY(clock.elapsed() < 10000);
        // The worker object still exists after shutdown(); just its thread has ended.
        QVERIFY(!installer.worker->isRunning());
        // The worker's result is queued for this thread, which was busy in shutdown(), so it
        // arrives when the event loop runs again. A caller still gets its final callback after
        // stopping.
        QTRY_VERIFY(finished);
        // A download that was stopped is reported as a network error.
        QVERIFY2(message.startsWith(QStringLiteral("Ağ Hatası: ")), qPrintable(message));
        QVERIFY(!QFileInfo::exists(_app_folder(QStringLiteral("slow"))));
        QVERIFY(_staging_folders().isEmpty());
    }

    void destroying_installer_during_download_is_clean()
    {
        HttpTestResponse stalled;
        stalled.stall_before_answer = true;
        _server.set_response(QStringLiteral("/slow.zip"), stalled);
        auto installer = std::make_unique<Installer>();
        installer->install(_product(QStringLiteral("slow"), QStringLiteral("/slow.zip")), {}, {});
        QTRY_COMPARE(_server.request_count(QStringLiteral("/slow.zip")), 1);
        // Qt aborts the program when a QThread is destroyed while running, so the destructor has
        // to stop the thread and wait for it. The empty callbacks show that neither is required.
        installer.reset();
        QVERIFY(!QFileInfo::exists(_app_folder(QStringLiteral("slow"))));
    }

    void shutdown_during_extraction_leaves_old_or_new_app_whole()
    {
        _serve_zip(QStringLiteral("/v1.zip"), zip_of({{QStringLiteral("site/index.php"), "v1"}}));
        // 3000 small files of 400 bytes each make the extraction long enough for shutdown() to
        // have a chance of landing in the middle.
        ZipBuilder big;
        for (int i = 0; i < 3000; ++i)
            big.add_file(QStringLiteral("site/files/%1.txt").arg(i), QByteArray("content ").repeated(50));
        // Added last, so "v2" in the installed tree means that the end of the archive was reached.
        big.add_file(QStringLiteral("site/index.php"), "v2");
        _serve_zip(QStringLiteral("/v2.zip"), big.build());

        RunRecord first;
        _run(_product(QStringLiteral("blog"), QStringLiteral("/v1.zip")), first);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(first.success);

        Installer installer;
        bool finished = false;
        bool success = false;
        bool extracting = false;
        // Ends the connection below when the test returns, and lives on this thread, so the lambda
        // runs here and `extracting` needs no lock.
        QObject context;
        installer.install(_product(QStringLiteral("blog"), QStringLiteral("/v2.zip")), {},
                          [&](bool ok, const QString &) {
                              finished = true;
                              success = ok;
                          });
        // Listens beside the Installer's own connections, since install() offers no callback for
        // statuses. The worker exists as soon as install() returns.
        connect(installer.worker, &InstallWorker::status, &context, [&](const QString &text) {
            extracting = extracting || text == QStringLiteral("Dosyalar çıkartılıyor...");
        });
        // Accepting `finished` as well ends the wait at once if the run fails early, instead of
        // after 30 s.
        QTRY_VERIFY_WITH_TIMEOUT(extracting || finished, 30000);
        installer.shutdown();
        QTRY_VERIFY(finished);

        const QString app = _app_folder(QStringLiteral("blog"));
        const QStringList files = tree_of(app);
        // Where the shutdown lands is a matter of timing, so both results are allowed, but each
        // has to match its tree: 3001 files are the 3000 small ones and index.php. A mixture of
        // versions fails in either branch.
        if (success) {
            QCOMPARE(files.size(), 3001);
            QVERIFY(files.contains(QStringLiteral("index.php=v2")));
        } else {
            QCOMPARE(files, QStringList{QStringLiteral("index.php=v1")});
        }
        // Holds for both results: an interrupted extraction also has to remove the folder it was
        // unpacking into.
        QVERIFY(_staging_folders().isEmpty());
    }
};

// The QCoreApplication made here supplies the event loop that delivers the workers' queued
// signals; no display is needed.
QTEST_GUILESS_MAIN(TestInstaller)
#include "test_installer.moc"
