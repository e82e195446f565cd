/*
 * Starts the real `php -S` with the router script over a temporary deployment folder and checks
 * the status and body of raw HTTP requests. `initTestCase` fills the folder and launches one
 * server, whose port the data-driven `answers` test reuses for each of its rows; `cleanupTestCase`
 * stops it. `document_root_below_the_deployment` builds its own folder and second server, because
 * there the served root and the deployment folder differ. Requests go over a plain socket so that
 * odd spellings of a path reach PHP unchanged. The private fixtures carry one marker text, so a
 * leak shows up in a body whatever the status.
 */
#include "support/files.h"
#include "support/port_probe.h"

#include <QDir>
#include <QFile>
#include <QDeadlineTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

// The router script of PHP deployments, under the real PHP built-in server: what a browser (or anyone
// who can reach the port) gets for the deployment's private files, raw request paths included.

namespace {

const QString ROUTER = QStringLiteral(HALVEX_SOURCE_DIR "/src/core/resources/router.php");
// Must keep containing `hunter2`: the tests search bodies for that part, not for this constant.
const QByteArray SECRET = "DB_PASSWORD=hunter2-secret";

// Status 0 stands for no usable answer (no connection, or a malformed reply), so it can't pass for
// a real HTTP status.
struct Reply {
    int status = 0;
    QByteArray body;
};

// Sends `target` exactly as given (no client-side normalisation of dots or slashes).
Reply raw_get(int port, const QByteArray &target)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    if (!socket.waitForConnected(5000))
        return {};
    // HTTP/1.0 without keep-alive makes the server close the connection after its answer, which is
    // what ends the read loop below.
    socket.write("GET " + target + " HTTP/1.0\r\nHost: localhost\r\n\r\n");
    QByteArray reply;
    // Ends when the server disconnects or sends nothing for 10 seconds. Bytes that came with the
    // disconnect are still buffered then, hence the last `readAll` after the loop.
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(10000))
        reply += socket.readAll();
    reply += socket.readAll();
    const qsizetype split = reply.indexOf("\r\n\r\n");
    // `HTTP/1.0 404 Not Found` splits into `HTTP/1.0`, `404`, `Not`, `Found`, so index 1 is the
    // status. Without a line break `left(-1)` gives the whole reply, and the check below rejects
    // it because `split` is negative too.
    const QList<QByteArray> status_line = reply.left(reply.indexOf("\r\n")).split(' ');
    if (!reply.startsWith("HTTP/") || split < 0 || status_line.size() < 2)
        return {};
    return {status_line.at(1).toInt(), reply.mid(split + 4)};
}

} // namespace

// Qt Test runs the private slots: `initTestCase` once before the tests, `cleanupTestCase` once
// after, and `answers` once per row of `answers_data`. `start_server` is no slot, so it isn't
// taken for a test.
class TestPhpRouter : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void answers_data();
    void answers();
    void document_root_below_the_deployment();

private:
    // Starts the built-in server on `root` with the router; the deployment folder is `deployment`.
    bool start_server(QProcess &server, const QString &root, const QString &deployment, int &port);

    // Declared before `_server` and so destroyed after it: the folder outlives the process that
    // serves it.
    QTemporaryDir _dir;
    QProcess _server;
    int _port = 0;
};

// Returns true only once the port accepts a connection, so callers can send requests at once. It
// gives false if php can't be started, exits early or isn't listening within 20 seconds.
bool TestPhpRouter::start_server(QProcess &server, const QString &root, const QString &deployment, int &port)
{
    port = unused_port();
    // `setProcessEnvironment` replaces the whole environment, so the variable is added to a copy
    // of the current one.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HALVEX_DEPLOYMENT_DIR"), deployment);
    server.setProcessEnvironment(environment);
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(QStringLiteral("php"), {QStringLiteral("-S"), QStringLiteral("127.0.0.1:%1").arg(port),
                                         QStringLiteral("-t"), root, ROUTER});
    if (!server.waitForStarted(10000))
        return false;
    QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        if (accepts(port))
            return true;
        // Doubles as the pause between two probes: it waits up to 50 ms, and true means that php
        // has already exited.
        if (server.waitForFinished(50))
            return false;
    }
    return false;
}

void TestPhpRouter::initTestCase()
{
    QVERIFY(_dir.isValid());
    const QString d = _dir.path();
    // Echoes the address it was asked for, so a row can tell that the front page answered and for
    // which path.
    QVERIFY(write_file(d + "/index.php", "<?php echo 'front:' . $_SERVER['REQUEST_URI'];"));
    QVERIFY(write_file(d + "/public.txt", "public text\n"));
    QVERIFY(write_file(d + "/style.css", "body{}\n"));
    // The sum shows that the script was run: its plain source would not start with `hello 2`.
    QVERIFY(write_file(d + "/hello.php", "<?php echo 'hello ' . (1 + 1);"));
    QVERIFY(write_file(d + "/.env", SECRET + "\nPORT=1\n"));
    QVERIFY(write_file(d + "/manifest.json", "{\"command\": \"" + SECRET + "\"}"));
    QVERIFY(write_file(d + "/.git/config", "[core]\n" + SECRET + "\n"));
    QVERIFY(write_file(d + "/assets/.hidden.txt", SECRET));
    QVERIFY(write_file(d + "/assets/app.js", "console.log(1);\n"));
    // Denied with either syntax, the newer one wrapped as applications ship both.
    QVERIFY(write_file(d + "/data/.htaccess", "# private pages\nRequire all denied\n"));
    QVERIFY(write_file(d + "/data/page.txt", SECRET));
    // `data/sub` has no `.htaccess` of its own, so its denial can only come from the parent
    // folder.
    QVERIFY(write_file(d + "/data/sub/deep.txt", SECRET));
    QVERIFY(write_file(d + "/data/sub/index.php", "<?php echo '" + SECRET + "';"));
    // Mixed case and indentation check that directives are recognised regardless of both.
    QVERIFY(write_file(d + "/legacy/.htaccess", "Order deny,allow\n  DENY FROM ALL\n"));
    QVERIFY(write_file(d + "/legacy/x.txt", SECRET));
    QVERIFY(write_file(d + "/wrapped/.htaccess", "<IfModule mod_authz_core.c>\n    Require all denied\n"
                                                 "</IfModule>\n<IfModule !mod_authz_core.c>\n"
                                                 "    Deny from all\n</IfModule>\n"));
    QVERIFY(write_file(d + "/wrapped/x.txt", SECRET));
    // Only some files are denied here: the folder itself stays public.
    QVERIFY(write_file(d + "/narrow/.htaccess",
                       "<FilesMatch \"\\.ini$\">\n    Require all denied\n</FilesMatch>\n"));
    QVERIFY(write_file(d + "/narrow/ok.txt", "narrow ok\n"));
    QVERIFY(start_server(_server, d, d, _port));
}

void TestPhpRouter::cleanupTestCase()
{
    // The wait lets the process end before the folder is removed.
    _server.kill();
    _server.waitForFinished(5000);
}

void TestPhpRouter::answers_data()
{
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body_start");

    // Served as before.
    QTest::newRow("public file") << QByteArray("/public.txt") << 200 << QByteArray("public text");
    QTest::newRow("query names a secret") << QByteArray("/public.txt?f=/.env") << 200 << QByteArray("public");
    QTest::newRow("script") << QByteArray("/hello.php") << 200 << QByteArray("hello 2");
    QTest::newRow("front page") << QByteArray("/") << 200 << QByteArray("front:/");
    // No such file exists, and the path has no asset extension, so the front page answers.
    QTest::newRow("pretty address") << QByteArray("/notes/42") << 200 << QByteArray("front:/notes/42");
    QTest::newRow("existing style sheet") << QByteArray("/style.css") << 200 << QByteArray("body{}");
    QTest::newRow("existing script in a folder")
        << QByteArray("/assets/app.js") << 200 << QByteArray("console");
    QTest::newRow("partly denied folder") << QByteArray("/narrow/ok.txt") << 200 << QByteArray("narrow ok");
    // A missing asset is a 404, not the front page.
    QTest::newRow("missing style sheet") << QByteArray("/missing.css") << 404 << QByteArray("Not Found");
    // The upper-case extension must count as an image too; otherwise the front page would answer
    // with 200.
    QTest::newRow("missing image") << QByteArray("/img/logo.PNG") << 404 << QByteArray("Not Found");
    QTest::newRow("missing font") << QByteArray("/f/x.woff2") << 404 << QByteArray("Not Found");

    // Hidden files and folders, however the path is spelt.
    const QList<QByteArray> hidden = {
        "/.env",
        "/%2eenv",
        "/%2Eenv",
        "//.env",
        "/./.env",
        "/x/../.env",
        "/x/%2e%2e/.env",
        "/.env.",
        "/.env%20",
        "/.git/config",
        "/.git/",
        "/%2egit/config",
        "/assets/.hidden.txt",
        "/data/.htaccess",
        "/..",
        "/../",
        "/narrow/.htaccess",
    };
    for (const QByteArray &target : hidden)
        QTest::newRow(QByteArray("hidden " + target).constData()) << target << 404 << QByteArray("Not Found");
    // The manifest at the deployment's root.
    const QList<QByteArray> manifest = {
        "/manifest.json",    "//manifest.json",  "/./manifest.json", "/manifest.json.",
        "/manifest.json%20", "/manifest%2ejson", "/Manifest.JSON",
    };
    for (const QByteArray &target : manifest)
        QTest::newRow(QByteArray("manifest " + target).constData())
            << target << 404 << QByteArray("Not Found");
    // Folders whose .htaccess denies every request, and everything below them.
    const QList<QByteArray> denied = {
        "/data/page.txt",      "/data/",          "/data",           "/data/sub/deep.txt", "/data/sub/",
        "/data%2fpage.txt",    "/data\\page.txt", "/data./page.txt", "/data%20/page.txt",  "//data//page.txt",
        "/x/../data/page.txt", "/legacy/x.txt",   "/wrapped/x.txt",  "/data/missing.css",
    };
    // `/data/missing.css` names no file, so it would be a 404 without the denial as well.
    for (const QByteArray &target : denied)
        QTest::newRow(QByteArray("denied " + target).constData()) << target << 404 << QByteArray("Not Found");
}

void TestPhpRouter::answers()
{
    QFETCH(QByteArray, target);
    QFETCH(int, status);
    QFETCH(QByteArray, body_start);

    const Reply reply = raw_get(_port, target);
    QCOMPARE(reply.status, status);
    QVERIFY2(reply.body.startsWith(body_start), reply.body.left(200).constData());
    // Checked for the 200 rows too, such as the one whose query names `/.env`.
    QVERIFY(!reply.body.contains("hunter2"));
    if (status == 404)
        QVERIFY2(reply.body.size() < 64, "a refusal is a short line, nothing of the file");
}

void TestPhpRouter::document_root_below_the_deployment()
{
    // The common layout: a public/ document root inside the deployment folder, which holds the
    // manifest and the environment file one level up.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString d = dir.path();
    QVERIFY(write_file(d + "/manifest.json", "{\"command\": \"" + SECRET + "\"}"));
    QVERIFY(write_file(d + "/.env", SECRET));
    QVERIFY(write_file(d + "/public/index.php", "<?php echo 'public front';"));
    QVERIFY(write_file(d + "/public/manifest.json", "{\"name\": \"web app manifest\"}"));

    QProcess server;
    int port = 0;
    // Root and deployment differ here: php serves `public`, while the router is told of the folder
    // above it.
    QVERIFY(start_server(server, d + "/public", d, port));
    // Declared after `server` and `dir`, so it runs before their destructors, also when a failed
    // check returns early.
    const auto stop = qScopeGuard([&server] {
        server.kill();
        server.waitForFinished(5000);
    });

    // The application's own manifest.json in its document root is an ordinary file of the site.
    const Reply own = raw_get(port, "/manifest.json");
    QCOMPARE(own.status, 200);
    QVERIFY(own.body.contains("web app manifest"));
    for (const QByteArray &target : {QByteArray("/../manifest.json"), QByteArray("/%2e%2e/.env"),
                                     QByteArray("/..%2fmanifest.json"), QByteArray("/../.env")}) {
        const Reply reply = raw_get(port, target);
        // Either a refusal or the front page is accepted, but a 200 must carry exactly the front
        // page's text.
        QVERIFY2(reply.status == 404 || (reply.status == 200 && reply.body == "public front"),
                 target.constData());
        QVERIFY(!reply.body.contains("hunter2"));
    }
    QCOMPARE(raw_get(port, "/").body, QByteArray("public front"));
}

// Runs with a `QCoreApplication`, so no display is needed.
QTEST_GUILESS_MAIN(TestPhpRouter)
#include "test_php_router.moc"
