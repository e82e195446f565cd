/*
 * Checks AddressRouter from the outside, by sending HTTP to its port under different host names. A
 * typical test deploys a service, starts the router, starts the service, waits for its port and
 * for the routes to be current, and only then asks. init and cleanup give each test its own work
 * folder and router, while the runner and the settings are shared by the whole run. Other tests
 * look at /proc, at the admin socket and at a killed copy of the program to see what the router
 * opens and what it leaves behind.
 */
#include "core/address_router.h"
#include "core/deployment_injector.h"
#include "core/host_name.h"
#include "core/records.h"
#include "core/runner_manager.h"
#include "core/settings_manager.h"
#include "support/child_process.h"
#include "support/host_client.h"
#include "support/port_probe.h"
#include "support/quit_probe.h"
#include "support/service_fixture.h"
#include "support/temp_workdir.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QLocalSocket>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

// The real router program in front of real PHP and Python services started by the real runner.

namespace {

const QString FIXTURES = QStringLiteral(HALVEX_SOURCE_DIR "/tests/fixtures");
// An upper limit for the waits, not a delay: they return as soon as their condition holds.
constexpr int WAIT_MS = 20000;

RunnerManager *runner()
{
    return &RunnerManager::get();
}

QByteArray host_of(const QString &name)
{
    return (name + QStringLiteral(".localhost")).toUtf8();
}

// The Cookie header a browser holding `jar` sends to `url`.
QByteArray cookie_header(const QNetworkCookieJar &jar, const QUrl &url)
{
    QByteArrayList pairs;
    for (const QNetworkCookie &cookie : jar.cookiesForUrl(url))
        pairs << cookie.toRawForm(QNetworkCookie::NameAndValueOnly);
    // With no cookies the header is left out altogether, rather than sent empty. The line end is
    // part of the result, so it fits into a request as it is.
    return pairs.isEmpty() ? QByteArray() : "Cookie: " + pairs.join("; ") + "\r\n";
}

// A GET as a browser holding `jar` makes it to `url` (reached at 127.0.0.1:`port`), keeping the
// cookies set in the answer.
HostReply browse(QNetworkCookieJar &jar, quint16 port, const QUrl &url)
{
    // `url` must carry its port: QUrl::port() gives -1 without one, and that would land in the
    // Host header.
    const QByteArray host = url.host().toUtf8() + ':' + QByteArray::number(url.port());
    HostReply reply = host_get(port, host, url.path().toUtf8(), cookie_header(jar, url));
    QList<QNetworkCookie> cookies;
    for (const QByteArray &line : std::as_const(reply.set_cookies))
        cookies << QNetworkCookie::parseCookies(line);
    // The jar files cookies by host and path and ignores the port, so two ports of one host name
    // share them.
    jar.setCookiesFromUrl(cookies, url);
    return reply;
}

// The TCP ports process `pid` listens on, with their local addresses as /proc writes them.
QStringList listening_sockets(qint64 pid)
{
    // The tables under /proc/net list the sockets of all processes, so the process's own are first
    // collected by inode and then used as a filter.
    QSet<QByteArray> inodes;
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString &fd : fds.entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System)) {
        const QString target = QFile::symLinkTarget(fds.filePath(fd));
        // symLinkTarget returns an absolute path, so the mark is looked for anywhere in it. From
        // `socket:[12345]`, section leaves `12345]` and chopped leaves `12345`.
        if (target.contains(QStringLiteral("socket:[")))
            inodes.insert(target.section(u'[', 1).chopped(1).toLatin1());
    }
    QStringList found;
    for (const char *table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile file(QString::fromLatin1(table));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // Skips the line of column titles.
        file.readLine();
        while (!file.atEnd()) {
            const QList<QByteArray> fields = file.readLine().simplified().split(' ');
            // Field 1 is the local address and port, field 3 the state, where 0A means listening,
            // and field 9 the socket's inode.
            if (fields.size() > 9 && fields.at(3) == "0A" && inodes.contains(fields.at(9)))
                found << QString::fromLatin1(fields.at(1));
        }
    }
    // Sorted so that a comparison with a sorted list does not depend on the order of the tables.
    found.sort();
    return found;
}

// One text frame from a client (masked, as clients must).
QByteArray client_text_frame(const QByteArray &text)
{
    QByteArray frame;
    // The FIN bit plus opcode 1: a text message complete in a single frame.
    frame += char(0x81);
    // The high bit announces the mask and the other seven hold the length, so `hello` gives 0x85.
    // This short form ends at 125 bytes; a longer text would need the extended length fields.
    frame += char(0x80 | text.size());
    const QByteArray mask = "\x12\x34\x56\x78";
    frame += mask;
    // The four mask bytes repeat along the text: byte 4 is combined with mask byte 0 again.
    for (qsizetype i = 0; i < text.size(); ++i)
        frame += char(text.at(i) ^ mask.at(i % 4));
    return frame;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, with init and cleanup around each
// test and each data row. The slot ending in _data supplies the rows for the test of the same
// name.
class TestAddressRouter : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void named_services_keep_their_cookies_apart();
    void stopped_service_gets_the_stopped_page();
    void websocket_stream_upload_and_keep_alive_pass_through();
    void renamed_host_takes_effect_without_a_restart();
    void admin_endpoint_is_only_a_private_socket();
    void busy_port_names_its_holder();
    void missing_program_is_reported();
    void stop_ends_the_router_and_frees_its_port();
    void quit_stops_the_router();
    void router_ends_when_the_program_is_killed();
    void configured_port_data();
    void configured_port();

private:
    // A deployment folder named `name` in the registry, serving on a free port: "php" runs the PHP
    // built-in server on the session page, "python" the test service.
    QString deploy(const QString &name, const QString &kind);
    // Starts the router on a free port and waits until it answers.
    bool start_router();
    // Waits until the router has the hosts of the services as they are now.
    bool routes_settled();

    // Both are optional so that init can build them anew and cleanup can destroy them in a set
    // order.
    std::optional<TempWorkdir> _work;
    std::optional<AddressRouter> _router;
    // Set by start_router; a test that starts a router by itself keeps its port in a local
    // variable.
    quint16 _port = 0;
    // The port of each service, under the folder string that deploy returned.
    QMap<QString, quint16> _service_ports;
};

void TestAddressRouter::initTestCase()
{
    // Programs in /usr/bin now win over others of the same name, for this process and for the
    // children that inherit its environment.
    qputenv("PATH", "/usr/bin:" + qgetenv("PATH"));
    QVERIFY2(!AddressRouter::find_program().isEmpty(), "caddy is missing: scripts/setup.sh installs it");
    SettingsManager::get().set_setting(RunnerManager::STOP_GRACE_SETTING, 0);
}

void TestAddressRouter::init()
{
    _work.emplace();
    QVERIFY(_work->is_valid());
    _router.emplace();
    _service_ports.clear();
}

void TestAddressRouter::cleanup()
{
    // The runner's cleanup comes first, while the folders its services were started from still
    // exist.
    runner()->cleanup();
    _router.reset();
    _work.reset();
}

QString TestAddressRouter::deploy(const QString &name, const QString &kind)
{
    const QString folder = _work->path(name);
    QDir().mkpath(folder + QStringLiteral("/public"));
    const quint16 port = static_cast<quint16>(unused_port());
    // One port goes into the manifest, the command line and _service_ports, so that the router,
    // the service and the test agree on it.
    ManifestFields fields{.name = name, .port = port};
    if (kind == QLatin1String("php")) {
        QFile::copy(FIXTURES + QStringLiteral("/router/session.php"),
                    folder + QStringLiteral("/public/index.php"));
        fields.runtime = QStringLiteral("PHP Native");
        fields.doc_root = QStringLiteral("/public");
        fields.command = QStringLiteral("php -S 127.0.0.1:%1 -t \"./public\"").arg(port);
    } else {
        QFile::copy(FIXTURES + QStringLiteral("/router/service.py"), folder + QStringLiteral("/service.py"));
        fields.command = QStringLiteral("python service.py --port %1").arg(port);
    }
    // The QVERIFY macros return without a value and cannot be used here, so a failure reaches the
    // test as an empty string.
    if (deploy_service(folder, fields).isEmpty())
        return {};
    _service_ports.insert(folder, port);
    return folder;
}

bool TestAddressRouter::start_router()
{
    _port = static_cast<quint16>(unused_port());
    // The spies are set up before the start, or a signal sent during the call would be missed.
    QSignalSpy started(&*_router, &AddressRouter::started);
    QSignalSpy failed(&*_router, &AddressRouter::start_failed);
    _router->follow_services();
    _router->sync_with_services();
    if (!_router->start(_port))
        return false;
    // wait() counts only signals that arrive from here on, so this relies on `started` coming from
    // the event loop after start() has returned.
    if (!started.wait(WAIT_MS)) {
        // The router's own log says why it did not come up; the false alone would not.
        qWarning() << _router->get_logs();
        return false;
    }
    return failed.isEmpty() && _router->is_running();
}

bool TestAddressRouter::routes_settled()
{
    // qWaitFor keeps handling events between its checks, so signals and timers in this process go
    // on working meanwhile.
    return QTest::qWaitFor([this] { return _router->routes_current(); }, WAIT_MS);
}

void TestAddressRouter::named_services_keep_their_cookies_apart()
{
    const QString notes = deploy(QStringLiteral("Not Defteri"), QStringLiteral("php"));
    const QString shop = deploy(QStringLiteral("Shop"), QStringLiteral("python"));
    QVERIFY(!notes.isEmpty() && !shop.isEmpty());
    QVERIFY(start_router());
    runner()->start_service(notes);
    runner()->start_service(shop);
    // A started process is not yet a listening one, so the ports are polled before the first
    // request goes out.
    QTRY_VERIFY_WITH_TIMEOUT(accepts(_service_ports.value(notes)) && accepts(_service_ports.value(shop)),
                             WAIT_MS);
    QVERIFY(routes_settled());

    const QUrl notes_url(QStringLiteral("http://not-defteri.localhost:%1/").arg(_port));
    const QUrl shop_url(QStringLiteral("http://shop.localhost:%1/").arg(_port));
    QNetworkCookieJar jar;
    HostReply reply = browse(jar, _port, notes_url);
    QCOMPARE(reply.status, 200);
    QVERIFY2(reply.body.startsWith("php visit 1\n"), reply.body.constData());
    QVERIFY(cookie_header(jar, notes_url).contains("PHPSESSID="));

    reply = browse(jar, _port, shop_url);
    QCOMPARE(reply.status, 200);
    // The service writes back the Cookie header it received. The jar already holds PHPSESSID, but
    // for the other host name, so nothing arrives here; the answer itself sets the sid cookie seen
    // further down.
    QCOMPARE(reply.body, QByteArray("python\ncookie: \n"));

    // The session goes on under its own name, and the other name's cookie never reaches it.
    reply = browse(jar, _port, notes_url);
    QVERIFY2(reply.body.startsWith("php visit 2\n"), reply.body.constData());
    QVERIFY(reply.body.contains("PHPSESSID="));
    QVERIFY(!reply.body.contains("sid=python"));
    reply = browse(jar, _port, shop_url);
    QCOMPARE(reply.body, QByteArray("python\ncookie: sid=python\n"));

    // What the names fix: on one host name, the ports share their cookies.
    QNetworkCookieJar shared;
    // Both services are now asked directly at their own ports, without the router, and under the
    // one name localhost.
    browse(shared, _service_ports.value(notes),
           QUrl(QStringLiteral("http://localhost:%1/").arg(_service_ports.value(notes))));
    reply = browse(shared, _service_ports.value(shop),
                   QUrl(QStringLiteral("http://localhost:%1/").arg(_service_ports.value(shop))));
    QVERIFY2(reply.body.contains("PHPSESSID="), reply.body.constData());

    // An unknown name gets the router's own page, not a proxy error.
    reply = host_get(_port, "nothing.localhost");
    // An unknown name gives 404, while a known service that is not running gives 503, as the next
    // test shows.
    QCOMPARE(reply.status, 404);
    QVERIFY(reply.body.contains("No service has this name"));
}

void TestAddressRouter::stopped_service_gets_the_stopped_page()
{
    const QString notes = deploy(QStringLiteral("Not Defteri"), QStringLiteral("python"));
    // {name} is filled with the host label and not with the service's name, as the heading
    // expected below shows: not-defteri instead of Not Defteri.
    _router->set_stopped_text(QStringLiteral("{name} durduruldu"));
    QVERIFY(start_router());
    QVERIFY(routes_settled());
    // Never started: the name is known and says so.
    HostReply reply = host_get(_port, host_of(QStringLiteral("not-defteri")));
    QCOMPARE(reply.status, 503);
    QVERIFY2(
        reply.body.contains("<h1 style=\"font-size:24px;margin:16px 0 8px\">not-defteri durduruldu</h1>"),
        reply.body.constData());

    runner()->start_service(notes);
    QTRY_VERIFY_WITH_TIMEOUT(accepts(_service_ports.value(notes)), WAIT_MS);
    QVERIFY(routes_settled());
    reply = host_get(_port, host_of(QStringLiteral("not-defteri")));
    QCOMPARE(reply.status, 200);
    QVERIFY(reply.body.startsWith("python\n"));

    runner()->stop_service(notes);
    // The stop has to reach the routes before the next request, which would otherwise race with
    // the change.
    QVERIFY(routes_settled());
    reply = host_get(_port, host_of(QStringLiteral("not-defteri")));
    // The name outlives the stop: the answer is 503 again and not the 404 of an unknown host.
    QCOMPARE(reply.status, 503);
    QVERIFY(reply.body.contains("not-defteri durduruldu"));
    QVERIFY(reply.body.contains("background:#09090b"));
}

void TestAddressRouter::websocket_stream_upload_and_keep_alive_pass_through()
{
    const QString app = deploy(QStringLiteral("Echo"), QStringLiteral("python"));
    QVERIFY(start_router());
    runner()->start_service(app);
    QTRY_VERIFY_WITH_TIMEOUT(accepts(_service_ports.value(app)), WAIT_MS);
    QVERIFY(routes_settled());

    // A WebSocket: the upgrade, then messages both ways.
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, _port);
        QVERIFY(socket.waitForConnected(WAIT_MS));
        socket.write(
            "GET /ws HTTP/1.1\r\nHost: echo.localhost\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
            "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
        QByteArray data;
        // The macro evaluates its condition again and again, and each pass appends what has
        // arrived since the last one. The other QTRY lines with readAll() work the same way.
        QTRY_VERIFY_WITH_TIMEOUT((data += socket.readAll()).contains("\r\n\r\n"), WAIT_MS);
        QVERIFY2(data.startsWith("HTTP/1.1 101"), data.constData());
        // The accept value is computed from the key sent above, so a match proves that the upgrade
        // was answered for this very request.
        QVERIFY(data.contains("s3pPLMBiTxaQ9kYGzzhZRbK+xOo="));
        // Bytes of the first frame may arrive together with the headers, so what follows the blank
        // line is kept; the 4 skips its two line ends.
        data = data.mid(data.indexOf("\r\n\r\n") + 4);
        for (const QByteArray &text : {QByteArray("hello"), QByteArray("second message")}) {
            socket.write(client_text_frame(text));
            // Frames from a server are not masked, so the second byte is the bare length: 6 for
            // `echo: ` plus the text, which makes 11 for `hello` and 20 for `second message`.
            const QByteArray expected = QByteArray("\x81") + char(6 + text.size()) + "echo: " + text;
            QTRY_VERIFY_WITH_TIMEOUT((data += socket.readAll()).size() >= expected.size(), WAIT_MS);
            QCOMPARE(data.left(expected.size()), expected);
            data.remove(0, expected.size());
        }
    }

    // A streamed answer: its first part arrives while the service still holds back the rest.
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, _port);
        QVERIFY(socket.waitForConnected(WAIT_MS));
        socket.write("GET /stream HTTP/1.1\r\nHost: echo.localhost\r\n\r\n");
        QByteArray data;
        QTRY_VERIFY_WITH_TIMEOUT((data += socket.readAll()).contains("first\n"), WAIT_MS);
        // A router that collected whole answers before passing them on would already have run out
        // the wait above, as the rest is released only by the next request, on a second
        // connection.
        QVERIFY(!data.contains("last\n"));
        QCOMPARE(host_get(_port, "echo.localhost", "/release").status, 200);
        QTRY_VERIFY_WITH_TIMEOUT((data += socket.readAll()).contains("last\n"), WAIT_MS);
    }

    // A large upload arrives whole.
    {
        // 24 MiB are 25165824 bytes, or 6291456 words of four bytes, so fillRange leaves no byte
        // of the uninitialized array unset.
        QByteArray body(24 * 1024 * 1024, Qt::Uninitialized);
        // The fixed seed gives the same body on each run, so a failure can be repeated.
        QRandomGenerator generator(7);
        generator.fillRange(reinterpret_cast<quint32 *>(body.data()), body.size() / 4);
        const HostReply reply = host_request(_port, "echo.localhost", "POST", "/upload", {}, body, 60000);
        QCOMPARE(reply.status, 200);
        // Size and SHA-256 stand in for the content: a lost or changed byte shows without the body
        // being sent back.
        QCOMPARE(reply.body, "received " + QByteArray::number(body.size()) + ' ' +
                                 QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex() + '\n');
    }

    // Keep-alive: two requests, one after the other, on one connection.
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, _port);
        QVERIFY(socket.waitForConnected(WAIT_MS));
        QByteArray data;
        for (int round = 0; round < 2; ++round) {
            socket.write("GET / HTTP/1.1\r\nHost: echo.localhost\r\n\r\n");
            HostReply reply;
            qsizetype used = 0;
            // A result above 0 is taken as the length of one whole reply, which is cut off the
            // buffer below so that the second round starts clean.
            QTRY_VERIFY_WITH_TIMEOUT((used = parse_reply(data += socket.readAll(), reply)) > 0, WAIT_MS);
            QCOMPARE(reply.status, 200);
            QVERIFY(reply.body.startsWith("python\n"));
            data.remove(0, used);
            // The connection has to survive the reply, or the second round would have nothing to
            // write to.
            QCOMPARE(socket.state(), QAbstractSocket::ConnectedState);
        }
    }
}

void TestAddressRouter::renamed_host_takes_effect_without_a_restart()
{
    const QString app = deploy(QStringLiteral("Shop"), QStringLiteral("python"));
    QVERIFY(start_router());
    runner()->start_service(app);
    QTRY_VERIFY_WITH_TIMEOUT(accepts(_service_ports.value(app)), WAIT_MS);
    QVERIFY(routes_settled());
    QCOMPARE(host_get(_port, "shop.localhost").status, 200);
    // Kept for the last check: the same process must serve the old and the new name.
    const qint64 pid = _router->process_id();
    QVERIFY(pid > 0);

    host_name::set(app, QStringLiteral("magaza"));
    _router->sync_with_services();
    QVERIFY(routes_settled());
    const HostReply renamed = host_get(_port, "magaza.localhost");
    QCOMPARE(renamed.status, 200);
    QVERIFY(renamed.body.startsWith("python\n"));
    // 404 rather than 503 shows that the old name is gone, not merely without a running service.
    QCOMPARE(host_get(_port, "shop.localhost").status, 404);
    QCOMPARE(_router->process_id(), pid);
}

void TestAddressRouter::admin_endpoint_is_only_a_private_socket()
{
    QVERIFY(start_router());
    const QString socket_path = _router->admin_socket();
    struct stat info {};
    QCOMPARE(::stat(socket_path.toLocal8Bit().constData(), &info), 0);
    QVERIFY(S_ISSOCK(info.st_mode));
    // The mask drops the file type and keeps the permission and special bits; 0600 leaves reading
    // and writing to the owner alone.
    QCOMPARE(info.st_mode & 07777, mode_t(0600));
    QCOMPARE(::stat(QFileInfo(socket_path).path().toLocal8Bit().constData(), &info), 0);
    // The folder is closed to others as well, so they cannot even reach the socket's path.
    QCOMPARE(info.st_mode & 07777, mode_t(0700));
    // The added slash keeps a sibling folder whose name merely begins the same from passing.
    QVERIFY(socket_path.startsWith(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + u'/'));

    // The admin API answers on the socket ...
    QLocalSocket admin;
    admin.connectToServer(socket_path);
    QVERIFY(admin.waitForConnected(WAIT_MS));
    admin.write("GET /config/admin HTTP/1.1\r\nHost: \r\nConnection: close\r\n\r\n");
    QByteArray answer;
    QTRY_VERIFY_WITH_TIMEOUT((answer += admin.readAll()).contains("\r\n\r\n"), WAIT_MS);
    QVERIFY2(answer.startsWith("HTTP/1.1 200"), answer.constData());

    // ... and the router listens on TCP on its own port on loopback only: 127.0.0.1 and ::1.
    const QString port_hex = QStringLiteral("%1").arg(_port, 4, 16, QLatin1Char('0')).toUpper();
    QStringList expected = {QStringLiteral("0100007F:") + port_hex};
    QTcpServer v6;
    // ::1 is expected only where this machine can listen on it, which a trial server finds out.
    // Port 0 lets the system pick a free port, so the trial does not collide with the router.
    if (v6.listen(QHostAddress::LocalHostIPv6, 0))
        expected << QStringLiteral("00000000000000000000000001000000:") + port_hex;
    expected.sort();
    QCOMPARE(listening_sockets(_router->process_id()), expected);
    // The default admin port has nobody of the router's behind it.
    QVERIFY(!listening_sockets(_router->process_id()).join(u' ').contains(QStringLiteral(":07E3")));
}

void TestAddressRouter::busy_port_names_its_holder()
{
    QTcpServer holder;
    QVERIFY(holder.listen(QHostAddress::Any, 0));
    QSignalSpy failed(&*_router, &AddressRouter::start_failed);
    // The refusal is known when start() returns, with start_failed already sent, so the spy is
    // read without waiting.
    QVERIFY(!_router->start(holder.serverPort()));
    QCOMPARE(failed.size(), 1);
    const QString reason = failed.first().first().toString();
    QVERIFY2(reason.contains(QStringLiteral("Port %1 is in use by ").arg(holder.serverPort())),
             qPrintable(reason));
    // The port is held by this very process, so its own PID is the one the message must name.
    QVERIFY2(reason.contains(QStringLiteral("(PID %1)").arg(QCoreApplication::applicationPid())),
             qPrintable(reason));
    QVERIFY(!_router->is_running());
    QCOMPARE(_router->process_id(), 0);
    QVERIFY(_router->get_logs().join(QString()).contains(reason));
}

void TestAddressRouter::missing_program_is_reported()
{
    const QByteArray path = qgetenv("PATH");
    QTemporaryDir empty;
    qputenv("PATH", empty.path().toLocal8Bit());
    // A failed check returns from the test at once, so a guard restores PATH; the later tests need
    // it to find the router program.
    const auto restore = qScopeGuard([&] { qputenv("PATH", path); });
    QVERIFY(AddressRouter::find_program().isEmpty());
    QSignalSpy failed(&*_router, &AddressRouter::start_failed);
    QVERIFY(!_router->start(static_cast<quint16>(unused_port())));
    QCOMPARE(failed.size(), 1);
    QVERIFY(failed.first().first().toString().contains(QStringLiteral("caddy")));
}

void TestAddressRouter::stop_ends_the_router_and_frees_its_port()
{
    QVERIFY(start_router());
    // The PID and the folder are read while the router runs, because the checks after the stop
    // need them.
    const qint64 pid = _router->process_id();
    const QString folder = QFileInfo(_router->admin_socket()).path();
    QVERIFY(accepts(_port));
    QSignalSpy stopped(&*_router, &AddressRouter::stopped);
    _router->stop();
    // stop() finishes its work before it returns: the signal, the process, the port and the folder
    // are all checked without waiting.
    QCOMPARE(stopped.size(), 1);
    QVERIFY(!_router->is_running());
    // A zombie would still have its entry in /proc, so this also shows that the ended process was
    // collected.
    QVERIFY(!QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid)));
    QVERIFY(!accepts(_port));
    QVERIFY(!QFileInfo::exists(folder));
    QVERIFY(_router->get_logs().contains(QStringLiteral("System: Router stopped.")));
    // It starts again on the same port.
    QSignalSpy started(&*_router, &AddressRouter::started);
    QVERIFY(_router->start(_port));
    QVERIFY(started.wait(WAIT_MS));
}

void TestAddressRouter::quit_stops_the_router()
{
    // This test uses the instance from get() instead of _router, and starts it without any
    // services to follow.
    AddressRouter &router = AddressRouter::get();
    QSignalSpy started(&router, &AddressRouter::started);
    const auto port = static_cast<quint16>(unused_port());
    QVERIFY(router.start(port));
    QVERIFY(started.wait(WAIT_MS));
    const qint64 pid = router.process_id();
    QVERIFY(QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid)));
    QVERIFY(quits_during([] { QCoreApplication::quit(); }));
    // No wait here either: once the quit is through, the process must be gone and its port free.
    QVERIFY(!router.is_running());
    QVERIFY(!QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid)));
    QVERIFY(!accepts(port));
}

void TestAddressRouter::router_ends_when_the_program_is_killed()
{
    // A copy of this program starts a router, names its process in a file and is killed at once.
    QTemporaryDir dir;
    const QString note = dir.filePath(QStringLiteral("router.pid"));
    const auto port = static_cast<quint16>(unused_port());
    // The codes 1 to 3 name the step that went wrong. SIGKILL cannot be caught, so no destructor
    // or quit handler of the copy gets to stop the router; in the expected outcome the copy ends
    // by the signal and returns no code.
    const ChildOutcome outcome = run_in_child([&] {
        AddressRouter router;
        QSignalSpy started(&router, &AddressRouter::started);
        if (!router.start(port) || !started.wait(WAIT_MS))
            return 1;
        QFile file(note);
        if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray::number(router.process_id())) <= 0)
            return 2;
        // Closing writes out QFile's buffer, which would be lost with the process at the kill.
        file.close();
        ::kill(::getpid(), SIGKILL);
        return 3;
    });
    QCOMPARE(outcome.signal, SIGKILL);
    QFile file(note);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const qint64 pid = file.readAll().toLongLong();
    QVERIFY(pid > 0);
    // Orphaned, it would keep serving; it ends with its parent instead. (Its zombie, if any, belongs to
    // whoever adopted it: only the port and a live process tell.)
    QTRY_VERIFY_WITH_TIMEOUT(!accepts(port), WAIT_MS);
    // A zombie keeps its folder in /proc but has no open descriptors left, so fd/0 vanishes in
    // either case.
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(QStringLiteral("/proc/%1/fd/0").arg(pid)), WAIT_MS);
}

void TestAddressRouter::configured_port_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("port");

    // An invalid QVariant stands for a setting that holds no value.
    QTest::newRow("absent") << QVariant() << AddressRouter::DEFAULT_PORT;
    QTest::newRow("number") << QVariant(9000) << 9000;
    // Blanks around the digits are accepted, whereas the `80a` below is refused as a whole and not
    // read as 80.
    QTest::newRow("text") << QVariant(QStringLiteral(" 8500 ")) << 8500;
    QTest::newRow("zero") << QVariant(0) << AddressRouter::DEFAULT_PORT;
    // Above 65535 the default applies; a bare cast to 16 bits would turn 70000 into 4464.
    QTest::newRow("too large") << QVariant(70000) << AddressRouter::DEFAULT_PORT;
    QTest::newRow("not a number") << QVariant(QStringLiteral("80a")) << AddressRouter::DEFAULT_PORT;
    QTest::newRow("negative") << QVariant(-1) << AddressRouter::DEFAULT_PORT;
}

void TestAddressRouter::configured_port()
{
    QFETCH(QVariant, stored);
    QFETCH(int, port);
    // The value stays in the shared settings after the test, and each row overwrites the one
    // before.
    SettingsManager::get().set_setting(AddressRouter::PORT_SETTING, stored);
    // QCOMPARE wants the same type on both sides, hence the conversion to int.
    QCOMPARE(int(AddressRouter::configured_port()), port);
}

// The guiless main creates a QCoreApplication, so the tests need no display but still have the
// event loop that signals and sockets depend on.
QTEST_GUILESS_MAIN(TestAddressRouter)
#include "test_address_router.moc"
