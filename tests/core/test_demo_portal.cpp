/*
 * Runs the real demo portal program and goes through it from the catalogue to running apps and the
 * sign-in. initTestCase starts the portal, reads its address from the first line it prints and
 * loads the catalogue; later tests share that address and product list. Packages go through
 * InstallWorker into a temporary work folder, where their servers are started and asked for a
 * page. One test instead serves packages it builds itself from a second portal and compares the
 * installed tree, entry by entry, with a fixed list. The sign-in tests only read HTTP answers,
 * with redirects left unfollowed.
 */
#include "core/file_tree.h"
#include "core/install_worker.h"
#include "core/store_client.h"

#include "support/files.h"
#include "support/port_probe.h"
#include "support/temp_workdir.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <chrono>
#include <filesystem>
#include <memory>

namespace {

// Status 0 is not an HTTP status, so it can mark a request that got no answer. The location keeps
// the header's bytes undecoded, so that its escapes can be checked too.
struct Fetched {
    int status = 0;
    QByteArray body;
    QByteArray location;
};

// One GET without following redirects; status 0 when the server cannot be reached.
Fetched fetch(const QUrl &url)
{
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // After five seconds without progress Qt aborts the request, which also emits finished;
    // without this a silent server would keep the loop below running for good.
    request.setTransferTimeout(5000);
    QNetworkReply *reply = manager.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    Fetched fetched;
    fetched.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    fetched.body = reply->readAll();
    fetched.location = reply->rawHeader("Location");
    delete reply;
    return fetched;
}

// What a folder holds, entry by entry in path order, as "path: kind": "folder", "link -> <text>" or
// "file <mode in octal> <content>" ("halvex.json" left out). Links are described, never followed.
QStringList tree_listing(const QString &root)
{
    namespace fs = std::filesystem;
    QMap<QString, QString> kinds; // by path, so that a folder comes right before its content
    const fs::path top = QFileInfo(root).filesystemFilePath();
    // The iterator does not go into linked folders by default: "current" is listed as one link,
    // and nothing behind it is listed a second time.
    for (auto it = fs::recursive_directory_iterator(top); it != fs::recursive_directory_iterator(); ++it) {
        const QString relative = QString::fromStdU16String(it->path().lexically_relative(top).u16string());
        if (relative == QLatin1String("halvex.json"))
            continue;
        // symlink_status describes the link itself; status would describe its target, so a link to
        // a folder would look like a folder and a dangling one like nothing.
        const fs::file_status status = it->symlink_status();
        QString kind;
        if (fs::is_symlink(status)) {
            kind = QStringLiteral("link -> ") +
                   QString::fromStdU16String(fs::read_symlink(it->path()).u16string());
        } else if (fs::is_directory(status)) {
            kind = QStringLiteral("folder");
        } else {
            QFile file(QFileInfo(it->path()).filePath());
            file.open(QIODevice::ReadOnly);
            // The mask keeps the permission bits; width 4, base 8 and fill '0' turn them into text
            // such as "0644". The content is joined on after arg(), so a "%1" inside it stays as
            // it is.
            kind =
                QStringLiteral("file %1 ")
                    .arg(static_cast<int>(status.permissions() & fs::perms::mask), 4, 8, QLatin1Char('0')) +
                QString::fromUtf8(file.readAll());
        }
        kinds.insert(relative, kind);
    }
    QStringList listing;
    for (auto it = kinds.cbegin(); it != kinds.cend(); ++it)
        listing.append(it.key() + QStringLiteral(": ") + it.value());
    return listing;
}

// Writes `content` to `root`/`relative` with the permission bits `mode`, its folders made first.
bool write_package_file(const QString &root, const QString &relative, const QByteArray &content,
                        std::filesystem::perms mode)
{
    const QString path = QDir(root).filePath(relative);
    if (!write_file(path, content))
        return false;
    std::error_code ec;
    // Set explicitly because the mode of a new file depends on the umask, while the tests compare
    // exact modes.
    std::filesystem::permissions(QFileInfo(path).filesystemFilePath(), mode, ec);
    return !ec;
}

// Makes a link with exactly the text given, its folder made first. The target need not exist and a
// relative text counts from the link's own folder, so a link may be made before what it names or
// point to nothing at all. Fails if the name is taken.
bool make_link(const QString &root, const QString &relative, const QString &text)
{
    const QString path = QDir(root).filePath(relative);
    std::error_code ec;
    QDir().mkpath(QFileInfo(path).path());
    std::filesystem::create_symlink(text.toStdU16String(), QFileInfo(path).filesystemFilePath(), ec);
    return !ec;
}

// Sets the modification time to the whole second; milliseconds in the given time are dropped. For
// a folder this has to come after its entries are made, as adding one changes the folder's time
// again.
bool set_time(const QString &path, const QDateTime &time)
{
    const auto since_epoch = std::chrono::system_clock::from_time_t(time.toSecsSinceEpoch());
    std::error_code ec;
    std::filesystem::last_write_time(QFileInfo(path).filesystemFilePath(),
                                     std::chrono::file_clock::from_sys(since_epoch), ec);
    return !ec;
}

// Runs one installation of `product` to its end; the result and message go to `success` and `message`.
void install(const ProductRecord &product, bool &success, QString &message)
{
    InstallWorker worker(product);
    bool finished = false;
    QObject::connect(&worker, &InstallWorker::finished, &worker, [&](bool ok, const QString &text) {
        finished = true;
        success = ok;
        message = text;
    });
    worker.start();
    // The check macros return from this function only, not from the calling test, so each caller
    // has to look at QTest::currentTestFailed() before it uses the two results.
    QTRY_VERIFY_WITH_TIMEOUT(finished, 30000);
    QVERIFY(worker.wait(10000));
}

} // namespace

// The demo portal as users meet it: its catalogue read by the store client, every package installed
// by the installer and started with its runtime, and its sign-in page.
class TestDemoPortal : public QObject {
    Q_OBJECT

private:
    QTemporaryDir _temp;
    QProcess _portal;
    QString _base;
    ProductList _products;

    ProductRecord _product(const QString &id) const
    {
        for (const ProductRecord &product : _products) {
            if (record_text(product, "id") == id)
                return product;
        }
        return {};
    }

private slots:
    // Runs once before the tests. A failure here makes Qt Test skip them, so they can rely on the
    // portal's address and the product list.
    void initTestCase()
    {
        // A private system temporary folder for the installer's download and staging folder.
        QVERIFY(_temp.isValid());
        qputenv("TMPDIR", QFile::encodeName(_temp.path()));

        const QString program = QStringLiteral(HALVEX_BINARY_DIR "/halvex-demo-portal");
        QVERIFY2(QFile::exists(program), "build the halvex-demo-portal target first");
        // Port 0 lets the system choose a free port, so runs side by side do not collide; the real
        // number is known only from the line the portal prints.
        _portal.start(program, {QStringLiteral("--port"), QStringLiteral("0")});
        QVERIFY(_portal.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(_portal.canReadLine(), 30000);
        const QString line = QString::fromUtf8(_portal.readLine()).trimmed();
        QVERIFY2(line.startsWith(QStringLiteral("listening on http://127.0.0.1:")), qPrintable(line));
        _base = line.mid(QStringLiteral("listening on ").size());
        // Set before the client below is made, so that the client can find this portal; the
        // catalogue test then checks that the download addresses start with this very base.
        qputenv("HALVEX_PORTAL_URL", _base.toUtf8());

        StoreClient client;
        bool answered = false;
        bool ok = false;
        client.get_products([&](bool success, const ProductList &products) {
            answered = true;
            ok = success;
            _products = products;
        });
        QTRY_VERIFY_WITH_TIMEOUT(answered, 10000);
        QVERIFY(ok);
    }

    void cleanupTestCase()
    {
        _portal.kill();
        _portal.waitForFinished();
    }

    // Each product must carry every key, while the flags and lists gather over the whole
    // catalogue: some product has a price, some product a rating and some product the rating 0.
    // Category and tag texts are compared in lower case.
    void catalogue_covers_every_field_and_category()
    {
        QVERIFY(_products.size() >= 3);
        QStringList categories;
        bool priced = false;
        bool rated = false;
        bool unrated = false;
        QStringList tags;
        for (const ProductRecord &product : _products) {
            for (const char *key : {"id", "name", "description", "category", "author", "rating", "tags",
                                    "downloads", "price", "download_url"})
                QVERIFY2(product.contains(key), key);
            // "package" is a key of the catalogue file, as in the one written by
            // user_package_arrives_whole, and must not reach the clients.
            QVERIFY(!product.contains("package"));
            QVERIFY(record_text(product, "download_url").startsWith(_base + QStringLiteral("/downloads/")));
            categories.append(record_text(product, "category").toLower());
            priced = priced || product["price"].get<double>() > 0;
            rated = rated || product["rating"].get<double>() > 0;
            unrated = unrated || product["rating"].get<double>() == 0;
            for (const auto &tag : product["tags"])
                tags.append(QString::fromStdString(tag.get<std::string>()).toLower());
        }
        for (const char *category : {"web", "database", "tool"})
            QVERIFY2(categories.contains(QLatin1String(category)), category);
        QVERIFY(priced && rated && unrated);
        QVERIFY(tags.contains(QStringLiteral("official")));
        QVERIFY(tags.contains(QStringLiteral("verified")));
    }

    // The expected page texts come from the .env file that packages_install_and_serve writes:
    // "staging" is its APP_ENV and "Demo Defter" its APP_NAME. A page with them shows that the app
    // takes its settings from that file.
    void packages_install_and_serve_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QStringList>("program"); // the runtime and its arguments; %1 is the port
        QTest::addColumn<QByteArray>("page_text");
        QTest::newRow("PHP site") << QStringLiteral("vitrin")
                                  << QStringList{QStringLiteral("php"), QStringLiteral("-S"),
                                                 QStringLiteral("127.0.0.1:%1"), QStringLiteral("-t"),
                                                 QStringLiteral("public")}
                                  << QByteArray("Environment</dt><dd>staging");
        QTest::newRow("PHP guestbook")
            << QStringLiteral("ziyaretci-defteri")
            << QStringList{QStringLiteral("php"), QStringLiteral("-S"), QStringLiteral("127.0.0.1:%1"),
                           QStringLiteral("-t"), QStringLiteral("public")}
            << QByteArray("<title>Demo Defter</title>");
        QTest::newRow("Python notes")
            << QStringLiteral("not-defteri")
            << QStringList{QStringLiteral("/usr/bin/python3"), QStringLiteral("server.py"),
                           QStringLiteral("--port"), QStringLiteral("%1")}
            << QByteArray("Environment staging");
        QTest::newRow("Node monitor") << QStringLiteral("nabiz")
                                      << QStringList{QStringLiteral("node"), QStringLiteral("server.js"),
                                                     QStringLiteral("--port"), QStringLiteral("%1")}
                                      << QByteArray("environment staging");
    }

    void packages_install_and_serve()
    {
        QFETCH(QString, id);
        QFETCH(QStringList, program);
        QFETCH(QByteArray, page_text);
        const ProductRecord product = _product(id);
        QVERIFY2(!product.is_null(), qPrintable(id));
        // findExecutable searches PATH for a bare name such as "node"; the second test is for a
        // full path such as that of python3. With no runtime the row is skipped before anything is
        // installed.
        if (QStandardPaths::findExecutable(program.first()).isEmpty() && !QFile::exists(program.first()))
            QSKIP("runtime not installed");

        TempWorkdir workdir;
        QVERIFY(workdir.is_valid());
        InstallWorker worker(product);
        bool finished = false;
        bool success = false;
        QString message;
        connect(&worker, &InstallWorker::finished, this, [&](bool ok, const QString &text) {
            finished = true;
            success = ok;
            message = text;
        });
        worker.start();
        QTRY_VERIFY_WITH_TIMEOUT(finished, 30000);
        worker.wait();
        QVERIFY2(success, qPrintable(message));

        // Run it the way a deployment does: in its folder, with a .env beside it.
        const QString app = QDir(workdir.systems_root()).filePath(id);
        const auto port = static_cast<quint16>(unused_port());
        QFile env(app + QStringLiteral("/.env"));
        QVERIFY(env.open(QIODevice::WriteOnly));
        // DB_DATABASE is left empty and APP_NAME has a space without quotes; the guestbook row
        // expects the whole "Demo Defter" in its title, so the value must be read to the end of
        // the line.
        env.write("PORT=" + QByteArray::number(port) +
                  "\nAPP_ENV=staging\nAPP_NAME=Demo Defter\nDB_DATABASE=\n");
        env.close();

        QProcess server;
        server.setWorkingDirectory(app);
        server.setProcessChannelMode(QProcess::MergedChannels);
        QStringList arguments = program.mid(1);
        for (QString &argument : arguments)
            argument.replace(QStringLiteral("%1"), QString::number(port));
        server.start(program.first(), arguments);
        QVERIFY(server.waitForStarted());
        QByteArray output;
        connect(&server, &QProcess::readyRead, this, [&] { output += server.readAll(); });
        // A failed check returns early, so stopping the server is left to a guard. It is declared
        // after the process and its output buffer and thus runs before both are destroyed: a last
        // readyRead during the wait still finds the buffer.
        const auto stop = qScopeGuard([&] {
            server.kill();
            server.waitForFinished();
        });

        const QUrl url(QStringLiteral("http://127.0.0.1:%1/").arg(port));
        Fetched page;
        // Tries again while the port refuses, which gives status 0. Any HTTP status ends the wait,
        // so a 500 fails at once, and so does a server that has exited, rather than after 15
        // seconds; that is why a finished wait is not enough and the status is compared too.
        const bool up = QTest::qWaitFor(
            [&] {
                page = fetch(url);
                return page.status != 0 || server.state() == QProcess::NotRunning;
            },
            15000);
        QVERIFY2(up && page.status == 200, output.constData());
        QVERIFY2(page.body.contains(page_text), page.body.constData());
        // One line per request on its output.
        QTRY_VERIFY_WITH_TIMEOUT(output.contains("GET / 200"), 5000);
    }

    void user_package_arrives_whole()
    {
        namespace fs = std::filesystem;
        const fs::perms plain =
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read;
        const fs::perms program =
            plain | fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
        const fs::perms secret = fs::perms::owner_read | fs::perms::owner_write;

        // A package folder the way a developer's looks, and two that link out of themselves.
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString wiki = folder.filePath(QStringLiteral("wiki"));
        // The tree holds what a copy easily loses: a dot file, run permission, a private mode,
        // names outside ASCII, empty folders and links. The list further down has all of it except
        // "__pycache__" and "helpers.pyc", which must be left out, while database files and
        // "node_modules" must arrive.
        QVERIFY(write_package_file(wiki, QStringLiteral("index.php"), "<?php include 'lib.inc';", plain));
        QVERIFY(write_package_file(wiki, QStringLiteral("lib.compiled.php"), "<?php echo 'wiki';", plain));
        QVERIFY(write_package_file(wiki, QStringLiteral(".htaccess"), "Require all denied\n", plain));
        QVERIFY(
            write_package_file(wiki, QStringLiteral("bin/serve.sh"), "#!/bin/sh\necho serving\n", program));
        QVERIFY(write_package_file(wiki, QStringLiteral("config/secret.php"), "<?php // key", secret));
        QVERIFY(write_package_file(wiki, QStringLiteral("node_modules/tool/cli.sh"),
                                   "#!/bin/sh\necho tool ran\n", program));
        QVERIFY(write_package_file(wiki, QStringLiteral("releases/v1/VERSION"), "1", plain));
        QVERIFY(write_package_file(wiki, QStringLiteral("belgeler/çalışma notları.txt"), "ğüşıöç", plain));
        QVERIFY(write_package_file(wiki, QStringLiteral("data/pages.json"), "[]", plain));
        QVERIFY(write_package_file(wiki, QStringLiteral("data/wiki.sqlite3"), "SQLite format 3", plain));
        QVERIFY(write_package_file(wiki, QStringLiteral("cache.sqlite3"), "SQLite format 3", plain));
        QVERIFY(
            write_package_file(wiki, QStringLiteral("__pycache__/tool.cpython-311.pyc"), "bytecode", plain));
        QVERIFY(write_package_file(wiki, QStringLiteral("helpers.pyc"), "bytecode", plain));
        QVERIFY(make_link(wiki, QStringLiteral("lib.inc"), QStringLiteral("lib.compiled.php")));
        QVERIFY(make_link(wiki, QStringLiteral("node_modules/.bin/tool"), QStringLiteral("../tool/cli.sh")));
        // A chain: "current" leads to "stable" and that to "releases/v1". Both must arrive as
        // links with their own text, not as the folder at the end.
        QVERIFY(make_link(wiki, QStringLiteral("current"), QStringLiteral("stable")));
        QVERIFY(make_link(wiki, QStringLiteral("stable"), QStringLiteral("releases/v1")));
        // Points to nothing, since no "build-9" is made; a dangling link that stays inside the
        // package is still to be kept.
        QVERIFY(make_link(wiki, QStringLiteral("cache/last"), QStringLiteral("build-9")));
        QVERIFY(QDir().mkpath(wiki + QStringLiteral("/uploads")));
        QVERIFY(QDir().mkpath(wiki + QStringLiteral("/cache/empty")));
        // Odd seconds, which the archive's own time field cannot hold.
        const QDateTime script_time(QDate(2021, 3, 4), QTime(5, 6, 7));
        const QDateTime folder_time(QDate(2019, 8, 9), QTime(10, 11, 13));
        QVERIFY(set_time(wiki + QStringLiteral("/bin/serve.sh"), script_time));
        QVERIFY(set_time(wiki + QStringLiteral("/uploads"), folder_time));

        QVERIFY(write_package_file(folder.filePath(QStringLiteral("outward")), QStringLiteral("index.php"),
                                   "o", plain));
        // The target does exist, beside the package, so the refusal is about where the link leads
        // and not about a missing file.
        QVERIFY(make_link(folder.filePath(QStringLiteral("outward")), QStringLiteral("shared"),
                          QStringLiteral("../wiki/config")));
        QVERIFY(write_package_file(folder.filePath(QStringLiteral("absolute")), QStringLiteral("index.php"),
                                   "a", plain));
        QVERIFY(make_link(folder.filePath(QStringLiteral("absolute")), QStringLiteral("etc/passwd"),
                          QStringLiteral("/etc/passwd")));

        QFile catalogue(folder.filePath(QStringLiteral("catalogue.json")));
        QVERIFY(catalogue.open(QIODevice::WriteOnly));
        catalogue.write(R"([{"package": "wiki", "id": "wiki", "name": "Wiki"},
                            {"package": "outward", "id": "outward", "name": "Outward"},
                            {"package": "absolute", "id": "absolute", "name": "Absolute"}])");
        catalogue.close();

        QProcess portal;
        portal.start(QStringLiteral(HALVEX_BINARY_DIR "/halvex-demo-portal"),
                     {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--catalogue"),
                      catalogue.fileName()});
        const auto stop = qScopeGuard([&] {
            portal.kill();
            portal.waitForFinished();
        });
        QVERIFY(portal.waitForStarted());
        // The wait also ends when the portal exits. readLine then gives an empty line, and the
        // next check fails at once with the portal's error text instead of after 30 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(portal.canReadLine() || portal.state() == QProcess::NotRunning, 30000);
        const QString line = QString::fromUtf8(portal.readLine()).trimmed();
        QVERIFY2(line.startsWith(QStringLiteral("listening on ")), portal.readAllStandardError().constData());
        const QString base = line.mid(QStringLiteral("listening on ").size());
        const auto product = [&](const char *id) {
            return ProductRecord{
                {"id", id},
                {"name", id},
                {"download_url",
                 QString(base + QStringLiteral("/downloads/%1.zip").arg(QLatin1String(id))).toStdString()}};
        };

        TempWorkdir workdir;
        QVERIFY(workdir.is_valid());
        bool success = false;
        QString message;
        install(product("wiki"), success, message);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(success, qPrintable(message));

        const QString app = QDir(workdir.systems_root()).filePath(QStringLiteral("wiki"));
        const QStringList arrived = tree_listing(app);
        // Compared as one list, so a surplus entry fails as surely as a missing one. Paths are
        // ordered by character code: "cache.sqlite3" stands between "cache" and "cache/empty"
        // because '.' (0x2E) comes before '/' (0x2F). A "halvex.json" at the top would not show,
        // as tree_listing leaves it out.
        QCOMPARE(arrived,
                 (QStringList{
                     QStringLiteral(".htaccess: file 0644 Require all denied\n"),
                     QStringLiteral("belgeler: folder"),
                     QStringLiteral("belgeler/çalışma notları.txt: file 0644 ğüşıöç"),
                     QStringLiteral("bin: folder"),
                     QStringLiteral("bin/serve.sh: file 0755 #!/bin/sh\necho serving\n"),
                     QStringLiteral("cache: folder"),
                     QStringLiteral("cache.sqlite3: file 0644 SQLite format 3"),
                     QStringLiteral("cache/empty: folder"),
                     QStringLiteral("cache/last: link -> build-9"),
                     QStringLiteral("config: folder"),
                     QStringLiteral("config/secret.php: file 0600 <?php // key"),
                     QStringLiteral("current: link -> stable"),
                     QStringLiteral("data: folder"),
                     QStringLiteral("data/pages.json: file 0644 []"),
                     QStringLiteral("data/wiki.sqlite3: file 0644 SQLite format 3"),
                     QStringLiteral("index.php: file 0644 <?php include 'lib.inc';"),
                     QStringLiteral("lib.compiled.php: file 0644 <?php echo 'wiki';"),
                     QStringLiteral("lib.inc: link -> lib.compiled.php"),
                     QStringLiteral("node_modules: folder"),
                     QStringLiteral("node_modules/.bin: folder"),
                     QStringLiteral("node_modules/.bin/tool: link -> ../tool/cli.sh"),
                     QStringLiteral("node_modules/tool: folder"),
                     QStringLiteral("node_modules/tool/cli.sh: file 0755 #!/bin/sh\necho tool ran\n"),
                     QStringLiteral("releases: folder"),
                     QStringLiteral("releases/v1: folder"),
                     QStringLiteral("releases/v1/VERSION: file 0644 1"),
                     QStringLiteral("stable: link -> releases/v1"),
                     QStringLiteral("uploads: folder"),
                 }));
        QCOMPARE(QFileInfo(app + QStringLiteral("/bin/serve.sh")).lastModified(), script_time);
        QCOMPARE(QFileInfo(app + QStringLiteral("/uploads")).lastModified(), folder_time);
        QCOMPARE(QFileInfo(app + QStringLiteral("/current/VERSION")).size(), 1);

        // A deployment copies the app: the links stay links, and the tool starts through its link there.
        const QString deployed = workdir.path(QStringLiteral("deployed/wiki"));
        const FileTreeError copied = FileTree::copy_tree(app, deployed);
        QVERIFY2(!copied, qPrintable(copied.message()));
        QCOMPARE(tree_listing(deployed), arrived);
        QCOMPARE(QFileInfo(deployed + QStringLiteral("/bin/serve.sh")).lastModified(), script_time);
        QProcess tool;
        // Starting the link needs two things: "../tool/cli.sh" has to lead from ".bin" to the
        // copied script, and the script has to have kept its run permission.
        tool.start(deployed + QStringLiteral("/node_modules/.bin/tool"), {});
        QVERIFY(tool.waitForFinished(10000));
        // UnknownError is the value QProcess holds while nothing has gone wrong; a script that
        // could not be started would give FailedToStart.
        QCOMPARE(tool.error(), QProcess::UnknownError);
        QCOMPARE(tool.readAllStandardOutput(), QByteArray("tool ran\n"));

        // Links out of the package are refused, by name and reason, and nothing is installed.
        install(product("outward"), success, message);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(!success);
        // After the fixed prefix come the entry's path with the package folder in front, the
        // reason and, in brackets, the link text as it was stored.
        QCOMPARE(message,
                 QStringLiteral("Kurulum Hatası: Extract/Move Error: outward/shared: the link leads out "
                                "of the app folder (../wiki/config)"));
        QVERIFY(!FileTree::entry_exists(QDir(workdir.systems_root()).filePath(QStringLiteral("outward"))));
        install(product("absolute"), success, message);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(!success);
        QCOMPARE(message,
                 QStringLiteral("Kurulum Hatası: Extract/Move Error: absolute/etc/passwd: the link points "
                                "to an absolute path (/etc/passwd)"));
        QVERIFY(!FileTree::entry_exists(QDir(workdir.systems_root()).filePath(QStringLiteral("absolute"))));
    }

    void login_redirects_back_with_token_user_and_role()
    {
        // Nothing has to listen at this address: fetch stops at the first answer, so the redirect
        // is read from its Location header and not visited.
        const QString callback = QStringLiteral("http://localhost:55667/callback");
        const Fetched form = fetch(QUrl(_base + QStringLiteral("/login?redirect=") + callback));
        QCOMPARE(form.status, 200);
        QVERIFY(form.body.contains("name=\"user\""));
        QVERIFY(form.body.contains("name=\"role\""));
        QVERIFY(form.body.contains(QByteArray("value=\"" + callback.toUtf8() + "\"")));

        // What the browser sends when the form is submitted.
        const Fetched done =
            fetch(QUrl(_base + QStringLiteral("/login/complete?redirect=http%3A%2F%2Flocalhost%3A55667"
                                              "%2Fcallback&user=Ay%C5%9Fe+Kaya&role=Dev%26Ops")));
        QCOMPARE(done.status, 302);
        QVERIFY2(done.location.startsWith("http://localhost:55667/callback?token="),
                 done.location.constData());
        // The request wrote the space as '+', as HTML forms do, and the '&' as %26; both have to
        // be decoded once and encoded again. QUrlQuery does not read '+' as a space, so the answer
        // has to use %20, which the check on the raw header asks for.
        const QUrlQuery query(QUrl::fromEncoded(done.location));
        QCOMPARE(query.queryItemValue(QStringLiteral("token")).size(), 64);
        QCOMPARE(query.queryItemValue(QStringLiteral("user"), QUrl::FullyDecoded),
                 QStringLiteral("Ayşe Kaya"));
        QCOMPARE(query.queryItemValue(QStringLiteral("role"), QUrl::FullyDecoded), QStringLiteral("Dev&Ops"));
        QVERIFY(done.location.contains("user=Ay%C5%9Fe%20Kaya"));

        // A second sign-in must get a token of its own. The redirect is written without escapes
        // here, which the portal has to accept as well.
        const Fetched again = fetch(QUrl::fromEncoded(
            (_base + QStringLiteral("/login/complete?redirect=http://localhost:55667/callback&user=A&role=B"))
                .toUtf8()));
        QVERIFY(QUrlQuery(QUrl::fromEncoded(again.location)).queryItemValue(QStringLiteral("token")) !=
                query.queryItemValue(QStringLiteral("token")));
    }

    void login_refuses_foreign_redirects_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("form, other host") << QStringLiteral("/login?redirect=http://example.com/callback");
        QTest::newRow("form, no redirect") << QStringLiteral("/login");
        QTest::newRow("submit, other host")
            << QStringLiteral("/login/complete?redirect=https%3A%2F%2Fexample.com%2Fcb&user=A&role=B");
        // A host that only begins with "localhost": a test of the text's start would let it
        // through, so the host has to be compared whole.
        QTest::newRow("submit, lookalike host") << QStringLiteral(
            "/login/complete?redirect=http%3A%2F%2Flocalhost.example.com%2Fcb&user=A&role=B");
        // The redirect is on localhost and only the user is absent, so the missing name alone has
        // to cause the refusal.
        QTest::newRow("submit, no name")
            << QStringLiteral("/login/complete?redirect=http%3A%2F%2Flocalhost%2Fcb&role=B");
    }

    void login_refuses_foreign_redirects()
    {
        QFETCH(QString, path);
        const Fetched answer = fetch(QUrl::fromEncoded((_base + path).toUtf8()));
        QCOMPARE(answer.status, 400);
        // A refusal carries no Location header, so a browser is given nowhere to go.
        QVERIFY(answer.location.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestDemoPortal)
#include "test_demo_portal.moc"
