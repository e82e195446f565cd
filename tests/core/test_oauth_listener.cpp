#include "core/asset_manager.h"
#include "core/build_config.h"
#include "core/oauth_listener.h"
#include "core/sign_in_handoff.h"
#include "support/files.h"
#include "support/stdout_capture.h"

#include <QFile>
#include <QDir>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QVariantMap>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace {

const QByteArray response_head =
    "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<!DOCTYPE html>";
const QString success_heading = QString::fromUtf8("Giriş Başarılı");
const QString failure_heading = QString::fromUtf8("Giriş Başarısız");

QVariant sign_in(const QString &token, const QString &user = QStringLiteral("Unknown"),
                 const QString &role = QStringLiteral("User"))
{
    return QVariantMap{
        {QStringLiteral("token"), token}, {QStringLiteral("user"), user}, {QStringLiteral("role"), role}};
}

QByteArray get(const QByteArray &path)
{
    return "GET " + path + " HTTP/1.1\r\nHost: localhost\r\nUser-Agent: test\r\n\r\n";
}

// A real TCP client: sends `request` and collects everything until the listener closes the connection.
struct Exchange {
    QByteArray received;
    bool closed_by_listener = false;
};

Exchange exchange(quint16 port, const QByteArray &request,
                  const QHostAddress &address = QHostAddress(QHostAddress::LocalHost))
{
    Exchange result;
    QTcpSocket client;
    QObject::connect(&client, &QTcpSocket::readyRead, &client, [&] { result.received += client.readAll(); });
    client.connectToHost(address, port);
    if (!QTest::qWaitFor([&] { return client.state() == QAbstractSocket::ConnectedState; }, 5000))
        return result;
    client.write(request);
    result.closed_by_listener =
        QTest::qWaitFor([&] { return client.state() == QAbstractSocket::UnconnectedState; }, 5000);
    result.received += client.readAll();
    return result;
}

// A raw client socket with a small receive buffer that reads only when told to.
struct SlowReader {
    int fd = -1;
    explicit SlowReader(quint16 port)
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        const int small = 2048;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ~SlowReader()
    {
        if (fd >= 0)
            ::close(fd);
    }
    bool send(const QByteArray &bytes) const
    {
        return ::send(fd, bytes.constData(), bytes.size(), 0) == bytes.size();
    }
    // Reads until the end of the stream; false when the connection was reset instead.
    bool read_to_end(QByteArray &received) const
    {
        char buffer[512];
        for (;;) {
            pollfd ready{fd, POLLIN, 0};
            if (::poll(&ready, 1, 10000) != 1)
                return false;
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n == 0)
                return true;
            if (n < 0)
                return false;
            received.append(buffer, n);
        }
    }
};

// A logo the result page can show inline: UTF-8 text, an SVG.
const QByteArray LOGO_SVG =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 10 10\"><title>L\xc3\xb6go</title></svg>";

int open_descriptors()
{
    return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size();
}

// Local connections that never send a byte. They are opened a batch at a time, fewer than the
// listening socket's queue holds (Qt's default backlog is 50), and each batch is taken by the
// listener before the next comes, so no connection attempt is dropped and has to be repeated.
class IdleFlood {
public:
    explicit IdleFlood(quint16 port) : _port(port) {}

    // Opens `count` more. The first batch is queued at once, behind whatever connected last.
    bool open(int count)
    {
        const int batch = 2 * OAuthListener::max_connections;
        for (int opened = 0; opened < count; opened += batch) {
            for (int i = 0; i < std::min(batch, count - opened); ++i) {
                _sockets.push_back(std::make_unique<QTcpSocket>());
                _sockets.back()->connectToHost(QHostAddress::LocalHost, _port);
            }
            // The listener holds at most its cap: every other one has been taken and closed.
            if (!QTest::qWaitFor(
                    [&] { return closed() >= int(_sockets.size()) - OAuthListener::max_connections; }, 10000))
                return false;
        }
        return true;
    }

    int closed() const
    {
        return int(std::count_if(_sockets.begin(), _sockets.end(), [](const auto &socket) {
            return socket->state() == QAbstractSocket::UnconnectedState;
        }));
    }

private:
    quint16 _port;
    std::vector<std::unique_ptr<QTcpSocket>> _sockets;
};

} // namespace

class TestOAuthListener : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void answers_data();
    void answers();
    void answer_survives_a_close_in_the_handler();
    void answer_survives_a_later_delete_in_the_handler();
    void answer_survives_a_delete_in_the_handler();
    void connection_read_once();
    void result_pages_data();
    void result_pages();
    void logo_data();
    void logo();
    void logo_read_for_each_answer();

    void resumes_after_running_out_of_descriptors();
    void silent_connections_are_closed();
    void open_connections_are_capped();
    void callback_answered_amid_idle_flood_data();
    void callback_answered_amid_idle_flood();
    void callback_waits_out_unfinished_requests();
    void whole_answer_reaches_a_slow_reader_that_sends_more();
    void listens_on_both_loopback_addresses();
    void port_taken_on_either_address_is_busy_data();
    void port_taken_on_either_address_is_busy();

    void handoff_listens_on_loopback_and_opens_login_data();
    void handoff_listens_on_loopback_and_opens_login();
    void handoff_port_busy();
    void handoff_port_busy_on_ipv6();

private:
    QTemporaryDir *_assets = nullptr;
    // The answer to a callback whose handler stops the listener with `stop`; `deletes` when that
    // deletes it.
    void check_answer_survives_a_stop(const std::function<void(OAuthListener *)> &stop, bool deletes);

    OAuthListener *_listener = nullptr;
};

void TestOAuthListener::init()
{
    _assets = new QTemporaryDir;
    QVERIFY(_assets->isValid());
    AssetManager::set_root_for_testing(_assets->path());
    _listener = new OAuthListener;
    QVERIFY(_listener->listen(QHostAddress::LocalHost, 0));
}

void TestOAuthListener::cleanup()
{
    delete _listener;
    _listener = nullptr;
    AssetManager::set_root_for_testing({});
    delete _assets;
    _assets = nullptr;
    qunsetenv("HALVEX_PORTAL_URL");
}

void TestOAuthListener::answers_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QVariantList>("signals_sent");
    QTest::addColumn<QString>("heading"); // empty: no answer at all
    QTest::addColumn<QString>("console");

    QTest::newRow("token only") << get("/callback?token=tok-1") << QVariantList{sign_in("tok-1")}
                                << success_heading << QString();
    QTest::newRow("plus and doubly encoded names")
        << get("/callback?token=tok-1&user=Ay%25C5%259Fe+Y%C4%B1lmaz&role=Site+Admin")
        << QVariantList{sign_in("tok-1", QString::fromUtf8("Ayşe Yılmaz"), "Site Admin")} << success_heading
        << QString();
    QTest::newRow("two tokens") << get("/callback?token=tok-1&token=tok-2") << QVariantList{sign_in("tok-1")}
                                << success_heading << QString();
    QTest::newRow("empty token") << get("/callback?token=&user=u")
                                 << QVariantList{QStringLiteral("error:no_token")} << failure_heading
                                 << QString();
    QTest::newRow("token= outside the query")
        << get("/callback/token=tok-1") << QVariantList{QStringLiteral("error:no_token")} << failure_heading
        << QString();
    QTest::newRow("icon request") << get("/favicon.ico") << QVariantList{} << failure_heading << QString();
    QTest::newRow("POST") << QByteArray("POST /callback?token=tok-1 HTTP/1.1\r\nContent-Length: 0\r\n\r\n")
                          << QVariantList{} << QString() << QString();
    QTest::newRow("not UTF-8") << QByteArray("GET /callback?token=tok-1&user=\xc3\x28 HTTP/1.1\r\n\r\n")
                               << QVariantList{QStringLiteral("error:the request is not valid UTF-8")}
                               << failure_heading
                               << QStringLiteral("OAuth Error: the request is not valid UTF-8\n");
}

void TestOAuthListener::answers()
{
    QFETCH(QByteArray, request);
    QFETCH(QVariantList, signals_sent);
    QFETCH(QString, heading);
    QFETCH(QString, console);

    QSignalSpy spy(_listener, &OAuthListener::token_recieved);
    StdoutCapture capture;
    const Exchange reply = exchange(_listener->serverPort(), request);
    const QString printed = capture.finish();

    QVERIFY(reply.closed_by_listener);
    QCOMPARE(spy.size(), signals_sent.size());
    for (qsizetype i = 0; i < spy.size(); ++i)
        QCOMPARE(spy.at(i).at(0), signals_sent.at(i));
    QCOMPARE(printed, console);
    QVERIFY(!printed.contains(QLatin1String("tok-1")));

    if (heading.isEmpty()) {
        QCOMPARE(reply.received, QByteArray());
        return;
    }
    // The whole answer arrives: head, page and its end.
    QVERIFY2(reply.received.startsWith(response_head), reply.received.left(120).constData());
    QVERIFY(reply.received.endsWith("</html>\n"));
    const QString page = QString::fromUtf8(reply.received);
    QVERIFY(page.contains(QStringLiteral(">") + heading + QStringLiteral("</h1>")));
}

// The wizard's handler stops the listener while the request is handled; the answer still goes out whole.
void TestOAuthListener::answer_survives_a_close_in_the_handler()
{
    check_answer_survives_a_stop([](OAuthListener *listener) { listener->close(); }, false);
}

void TestOAuthListener::answer_survives_a_later_delete_in_the_handler()
{
    check_answer_survives_a_stop([](OAuthListener *listener) { listener->deleteLater(); }, true);
}

void TestOAuthListener::answer_survives_a_delete_in_the_handler()
{
    check_answer_survives_a_stop([](OAuthListener *listener) { delete listener; }, true);
}

void TestOAuthListener::check_answer_survives_a_stop(const std::function<void(OAuthListener *)> &stop,
                                                     bool deletes)
{
    const quint16 port = _listener->serverPort();
    QPointer<OAuthListener> listener = _listener;
    int results = 0;
    connect(_listener, &OAuthListener::token_recieved, this, [&] {
        ++results;
        stop(listener.data());
    });
    if (deletes)
        _listener = nullptr; // no longer ours to delete

    const Exchange reply = exchange(port, get("/callback?token=tok-1"));
    QCOMPARE(results, 1);
    QVERIFY(reply.closed_by_listener);
    QVERIFY(reply.received.startsWith(response_head));
    QVERIFY(reply.received.endsWith("</html>\n"));
    QVERIFY(reply.received.contains(success_heading.toUtf8()));

    // Nothing listens any more.
    QTRY_VERIFY(listener.isNull() || !listener->isListening());
    QTcpSocket late;
    late.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(!late.waitForConnected(2000));
}

// A request that never completes is handled once its time is up, with what has arrived, and the
// connection is answered and closed.
void TestOAuthListener::connection_read_once()
{
    QSignalSpy spy(_listener, &OAuthListener::token_recieved);
    QTcpSocket client;
    QByteArray received;
    connect(&client, &QTcpSocket::readyRead, this, [&] { received += client.readAll(); });
    client.connectToHost(QHostAddress::LocalHost, _listener->serverPort());
    QVERIFY(client.waitForConnected(5000));
    client.write("GET /callback?token=");
    client.flush();
    QTRY_VERIFY_WITH_TIMEOUT(client.state() == QAbstractSocket::UnconnectedState,
                             OAuthListener::read_timeout_ms + 5000);
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0).at(0), QVariant(QStringLiteral("error:no_token")));
    QVERIFY(received.contains(failure_heading.toUtf8()));
}

void TestOAuthListener::result_pages_data()
{
    QTest::addColumn<bool>("success");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("absent");

    const QString close_script = QStringLiteral("setTimeout(function () { window.close(); }, 3000);");
    QTest::newRow("success")
        << true
        << QStringList{success_heading,
                       QString::fromUtf8(
                           "Kimlik doğrulama işlemi tamamlandı. Bu pencereyi kapatıp uygulamaya "
                           "dönebilirsiniz."),
                       QStringLiteral(
                           "class=\"rounded-full bg-green-500/20 p-4 mb-4 ring-1 ring-green-500/50 "
                           "shadow-[0_0_20px_rgba(34,197,94,0.3)] animate-bounce-slow\""),
                       QStringLiteral("<svg class=\"w-12 h-12 text-green-400\""),
                       QStringLiteral("d=\"M5 13l4 4L19 7\""),
                       close_script}
        << QStringList{failure_heading, QStringLiteral("text-red-400")};
    QTest::newRow("failure")
        << false
        << QStringList{failure_heading,
                       QString::fromUtf8("Giriş işlemi sırasında bir hata oluştu. Lütfen tekrar deneyin."),
                       QStringLiteral("class=\"rounded-full bg-red-500/20 p-4 mb-4 ring-1 ring-red-500/50 "
                                      "shadow-[0_0_20px_rgba(239,68,68,0.3)]\""),
                       QStringLiteral("<svg class=\"w-12 h-12 text-red-400\""),
                       QStringLiteral("d=\"M6 18L18 6M6 6l12 12\"")}
        << QStringList{success_heading, QStringLiteral("window.close"), QStringLiteral("text-green-400")};
}

void TestOAuthListener::result_pages()
{
    QFETCH(bool, success);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);

    const QString page = OAuthListener::build_page(success);
    const QStringList common{
        QStringLiteral("<html lang=\"tr\" class=\"dark\">"),
        QString::fromUtf8("<title>Halvex Giriş</title>"),
        // Pinned framework release, checked by its integrity hash.
        QStringLiteral(
            "src=\"https://cdn.jsdelivr.net/npm/@tailwindcss/browser@4.3.5/dist/index.global.js\" "
            "integrity=\"sha384-t+qLIxS5zM/KF99/doWY+dxTsavdvgayaZt8A9ntLsUjEkiXzYl5M3Ij8zVFPL9j\" "
            "crossorigin=\"anonymous\""),
        QStringLiteral("family=Outfit:wght@300;400;600;800&amp;display=swap"),
        QStringLiteral("<body class=\"bg-background text-white min-h-screen flex items-center justify-center "
                       "overflow-hidden relative selection:bg-accent selection:text-white\">"),
        QStringLiteral("class=\"ambience-glow animate-pulse-slow\""),
        QStringLiteral("class=\"w-full p-8 glass-card rounded-3xl shadow-2xl transform transition-all flex "
                       "flex-col items-center text-center\""),
        QStringLiteral("<h1 class=\"text-3xl font-bold mb-3 tracking-tight bg-gradient-to-br from-white "
                       "to-slate-400 bg-clip-text text-transparent\">"),
        QStringLiteral(
            "<div class=\"text-xs text-slate-600 font-medium uppercase tracking-widest\">KORMEN</div>"),
    };
    for (const QString &text : common + present)
        QVERIFY2(page.contains(text), qPrintable(text));
    for (const QString &text : absent)
        QVERIFY2(!page.contains(text), qPrintable(text));
}

void TestOAuthListener::logo_data()
{
    QTest::addColumn<QByteArray>("file");  // assets/logo.svg; none when empty
    QTest::addColumn<bool>("folder");      // a folder in the logo's place
    QTest::addColumn<bool>("inline_logo"); // the page holds the file's SVG
    QTest::addColumn<QString>("console");

    QTest::newRow("missing") << QByteArray() << false << false << QString();
    QTest::newRow("readable") << LOGO_SVG << false << true << QString();
    QTest::newRow("not UTF-8") << QByteArray("<svg>\xff\xfe</svg>") << false << false
                               << QStringLiteral("Error reading logo: ");
    QTest::newRow("unreadable") << QByteArray() << true << false << QStringLiteral("Error reading logo: ");
}

void TestOAuthListener::logo()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, folder);
    QFETCH(bool, inline_logo);
    QFETCH(QString, console);

    const QString logo_path = _assets->filePath(QStringLiteral("assets/logo.svg"));
    QVERIFY(QDir().mkpath(_assets->filePath(QStringLiteral("assets"))));
    if (!file.isEmpty())
        QVERIFY(write_file(logo_path, file));
    if (folder)
        QVERIFY(QDir().mkpath(logo_path));

    StdoutCapture capture;
    const Exchange reply = exchange(_listener->serverPort(), get("/callback?token=tok-1"));
    const QString printed = capture.finish();
    const QString page = QString::fromUtf8(reply.received);

    const QString word_logo =
        QStringLiteral("<div class=\"text-4xl font-black tracking-tighter text-white mb-4\">Halvex</div>");
    const QString svg_logo = QStringLiteral("<div class=\"w-40 h-auto mx-auto text-white mb-4\">") +
                             QString::fromUtf8(LOGO_SVG) + QStringLiteral("</div>");
    QVERIFY(page.contains(success_heading));
    QCOMPARE(page.contains(svg_logo), inline_logo);
    QCOMPARE(page.contains(word_logo), !inline_logo);
    if (console.isEmpty())
        QCOMPARE(printed, QString());
    else
        QVERIFY2(printed.startsWith(console) && printed.count(u'\n') == 1, qPrintable(printed));
}

void TestOAuthListener::logo_read_for_each_answer()
{
    const QString logo_path = _assets->filePath(QStringLiteral("logo.svg"));
    QVERIFY(write_file(logo_path, "<svg id=\"first\"></svg>"));
    QVERIFY(
        exchange(_listener->serverPort(), get("/favicon.ico")).received.contains("<svg id=\"first\"></svg>"));
    QVERIFY(write_file(logo_path, "<svg id=\"second\"></svg>"));
    QVERIFY(exchange(_listener->serverPort(), get("/favicon.ico"))
                .received.contains("<svg id=\"second\"></svg>"));
    QVERIFY(QFile::remove(logo_path));
    QVERIFY(exchange(_listener->serverPort(), get("/favicon.ico")).received.contains(">Halvex</div>"));
}

// A local program that opens idle connections while descriptors run short makes accepting fail for a
// moment; once descriptors are free again a real callback is answered.
void TestOAuthListener::resumes_after_running_out_of_descriptors()
{
    rlimit original{};
    QVERIFY(::getrlimit(RLIMIT_NOFILE, &original) == 0);
    QSignalSpy accept_errors(_listener, &QTcpServer::acceptError);
    {
        std::vector<std::unique_ptr<QTcpSocket>> idle;
        // A few descriptors above what is open now: the clients take them, the listener finds none.
        rlimit low = original;
        low.rlim_cur = static_cast<rlim_t>(open_descriptors() + 8);
        QVERIFY(::setrlimit(RLIMIT_NOFILE, &low) == 0);
        for (int i = 0; i < 64; ++i) {
            auto client = std::make_unique<QTcpSocket>();
            client->connectToHost(QHostAddress::LocalHost, _listener->serverPort());
            const bool failed = client->state() == QAbstractSocket::UnconnectedState;
            idle.push_back(std::move(client));
            if (failed)
                break;
        }
        const bool ran_out = QTest::qWaitFor([&] { return !accept_errors.isEmpty(); }, 5000);
        idle.clear();
        QVERIFY(::setrlimit(RLIMIT_NOFILE, &original) == 0);
        QVERIFY2(ran_out, "accepting never failed");
    }
    QSignalSpy spy(_listener, &OAuthListener::token_recieved);
    const Exchange reply = exchange(_listener->serverPort(), get("/callback?token=tok-1"));
    QVERIFY(reply.closed_by_listener);
    QVERIFY(reply.received.endsWith("</html>\n"));
    QCOMPARE(spy.size(), 1);
}

void TestOAuthListener::silent_connections_are_closed()
{
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, _listener->serverPort());
    QVERIFY(client.waitForConnected(5000));
    QTRY_COMPARE(_listener->connection_count(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(client.state(), QAbstractSocket::UnconnectedState,
                              OAuthListener::idle_timeout_ms + 10000);
    QTRY_COMPARE(_listener->connection_count(), 0);
}

// More idle connections than the cap: the listener never holds more than the cap, and the callback
// that comes behind them is answered at once, in place of a silent one.
void TestOAuthListener::open_connections_are_capped()
{
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int i = 0; i < 2 * OAuthListener::max_connections; ++i) {
        idle.push_back(std::make_unique<QTcpSocket>());
        idle.back()->connectToHost(QHostAddress::LocalHost, _listener->serverPort());
    }
    int most = 0;
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] { most = std::max(most, _listener->connection_count()); });
    watch.start(1);
    QTRY_COMPARE(_listener->connection_count(), OAuthListener::max_connections);

    QSignalSpy spy(_listener, &OAuthListener::token_recieved);
    QTcpSocket client;
    QByteArray received;
    connect(&client, &QTcpSocket::readyRead, this, [&] { received += client.readAll(); });
    client.connectToHost(QHostAddress::LocalHost, _listener->serverPort());
    QVERIFY(client.waitForConnected(5000));
    client.write(get("/callback?token=tok-1"));
    QTRY_VERIFY_WITH_TIMEOUT(received.endsWith("</html>\n"), OAuthListener::idle_timeout_ms - 1000);
    QCOMPARE(spy.size(), 1);
    watch.stop();
    QVERIFY2(most <= OAuthListener::max_connections, qPrintable(QString::number(most)));
}

// A local program floods the listener with idle connections while the browser comes back: the
// browser's connection is taken, more idle ones arrive right behind it before its request has been
// read, and still the request is read and answered, also when it arrives in two pieces with idle
// connections in between. Every round runs the whole flood again.
void TestOAuthListener::callback_answered_amid_idle_flood_data()
{
    QTest::addColumn<int>("split"); // where the request is cut in two; 0: sent whole
    QTest::newRow("whole request") << 0;
    QTest::newRow("request in two pieces") << int(qstrlen("GET /callback?tok"));
}

void TestOAuthListener::callback_answered_amid_idle_flood()
{
    QFETCH(int, split);
    const int flood_size = 500;
    const int before = 200; // idle connections the listener holds when the browser connects

    for (int round = 0; round < 5; ++round) {
        const QByteArray token = "tok-" + QByteArray::number(round);
        const QByteArray request = get("/callback?token=" + token);
        const QByteArray first = split > 0 ? request.left(split) : request;
        QSignalSpy spy(_listener, &OAuthListener::token_recieved);
        {
            IdleFlood flood(_listener->serverPort());
            QVERIFY(flood.open(before));

            QTcpSocket browser;
            QByteArray received;
            connect(&browser, &QTcpSocket::readyRead, this, [&] { received += browser.readAll(); });
            browser.connectToHost(QHostAddress::LocalHost, _listener->serverPort());
            QVERIFY(browser.waitForConnected(5000));
            QVERIFY(browser.write(first) == first.size() && browser.flush());
            // A batch of idle connections is queued behind the browser's before the listener runs.
            QVERIFY(flood.open(flood_size - before));
            if (first.size() < request.size()) {
                // Unless the listener has closed the connection already.
                browser.write(request.mid(first.size()));
                browser.flush();
            }

            QTRY_VERIFY_WITH_TIMEOUT(browser.state() == QAbstractSocket::UnconnectedState, 10000);
            received += browser.readAll();
            QVERIFY2(
                received.startsWith(response_head),
                qPrintable(QStringLiteral("round %1: the callback was closed without an answer").arg(round)));
            QVERIFY(received.endsWith("</html>\n"));
            QVERIFY(received.contains(success_heading.toUtf8()));
            QCOMPARE(spy.size(), 1);
            QCOMPARE(spy.at(0).at(0), sign_in(QString::fromLatin1(token)));
        }
        // The idle clients are gone; the next round starts with an empty listener.
        QTRY_COMPARE(_listener->connection_count(), 0);
    }
}

// Local programs that begin requests and never finish them, nor read their answers, fill every
// place: they keep their places for a while only, and a callback that comes meanwhile waits its turn
// and is answered.
void TestOAuthListener::callback_waits_out_unfinished_requests()
{
    std::vector<std::unique_ptr<SlowReader>> stalled;
    for (int i = 0; i < OAuthListener::max_connections; ++i) {
        stalled.push_back(std::make_unique<SlowReader>(_listener->serverPort()));
        QVERIFY(stalled.back()->fd >= 0);
        QVERIFY(stalled.back()->send("GET /callback?tok"));
    }
    QTRY_COMPARE(_listener->connection_count(), OAuthListener::max_connections);

    QSignalSpy spy(_listener, &OAuthListener::token_recieved);
    QTcpSocket browser;
    QByteArray received;
    connect(&browser, &QTcpSocket::readyRead, this, [&] { received += browser.readAll(); });
    browser.connectToHost(QHostAddress::LocalHost, _listener->serverPort());
    QVERIFY(browser.waitForConnected(5000));
    QVERIFY(browser.write(get("/callback?token=tok-9")) > 0 && browser.flush());
    QTRY_VERIFY_WITH_TIMEOUT(browser.state() == QAbstractSocket::UnconnectedState,
                             OAuthListener::read_timeout_ms + OAuthListener::linger_timeout_ms + 10000);
    received += browser.readAll();
    QVERIFY2(received.startsWith(response_head), "the callback was closed without an answer");
    QVERIFY(received.endsWith("</html>\n"));
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0).at(0), sign_in("tok-9"));
}

// The browser sends a few more bytes after its request and reads slowly: the answer arrives whole and
// the connection ends cleanly, without a reset.
void TestOAuthListener::whole_answer_reaches_a_slow_reader_that_sends_more()
{
    SlowReader reader(_listener->serverPort());
    QVERIFY(reader.fd >= 0);
    // The extra bytes come while the request is handled, after the listener read it.
    connect(_listener, &OAuthListener::token_recieved, this,
            [&] { QVERIFY(reader.send("keep-alive probe\r\n")); });
    QSignalSpy spy(_listener, &OAuthListener::token_recieved);
    QVERIFY(reader.send(get("/callback?token=tok-1")));
    QVERIFY(spy.wait(5000));
    // The listener has written and closed its side by now; only then does the reader start reading.
    QTest::qWait(0);
    QByteArray received;
    bool clean = false;
    QThread *reading = QThread::create([&] { clean = reader.read_to_end(received); });
    reading->start();
    QTRY_VERIFY_WITH_TIMEOUT(reading->isFinished(), 15000);
    delete reading;
    QVERIFY2(clean, "the connection was reset");
    QCOMPARE(received, OAuthListener::build_response(true));
}

void TestOAuthListener::listens_on_both_loopback_addresses()
{
    OAuthListener listener;
    QVERIFY(listener.listen_loopback(0));
    if (!listener.listens_on_ipv6())
        QSKIP("this machine has no IPv6 loopback");
    QSignalSpy spy(&listener, &OAuthListener::token_recieved);
    const Exchange reply = exchange(listener.serverPort(), get("/callback?token=tok-6"),
                                    QHostAddress(QHostAddress::LocalHostIPv6));
    QVERIFY(reply.closed_by_listener);
    QVERIFY(reply.received.contains(success_heading.toUtf8()));
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0).at(0), sign_in("tok-6"));

    // Closing stops both.
    const quint16 port = listener.serverPort();
    listener.close();
    QVERIFY(!listener.isListening());
    QVERIFY(!listener.listens_on_ipv6());
    for (const auto address : {QHostAddress::LocalHost, QHostAddress::LocalHostIPv6}) {
        QTcpSocket late;
        late.connectToHost(QHostAddress(address), port);
        QVERIFY(!late.waitForConnected(2000));
    }
}

void TestOAuthListener::port_taken_on_either_address_is_busy_data()
{
    QTest::addColumn<bool>("ipv6");
    QTest::newRow("127.0.0.1") << false;
    QTest::newRow("::1") << true;
}

void TestOAuthListener::port_taken_on_either_address_is_busy()
{
    QFETCH(bool, ipv6);
    QTcpServer holder;
    QVERIFY(holder.listen(QHostAddress(ipv6 ? QHostAddress::LocalHostIPv6 : QHostAddress::LocalHost), 0) ||
            ipv6);
    if (!holder.isListening())
        QSKIP("this machine has no IPv6 loopback");
    OAuthListener listener;
    QVERIFY(!listener.listen_loopback(holder.serverPort()));
    QVERIFY(!listener.isListening());
    QVERIFY(!listener.listens_on_ipv6());
    // The other address stays free for its owner.
    QTcpServer other;
    QVERIFY(other.listen(QHostAddress(ipv6 ? QHostAddress::LocalHost : QHostAddress::LocalHostIPv6),
                         holder.serverPort()) ||
            !ipv6);
}

void TestOAuthListener::handoff_listens_on_loopback_and_opens_login_data()
{
    QTest::addColumn<QByteArray>("portal");
    QTest::addColumn<QString>("login");

    QTest::newRow("built-in portal") << QByteArray()
                                     << QString::fromUtf8(build_config::portal_url) +
                                            QStringLiteral("/login?redirect=http://localhost:55667/callback");
    QTest::newRow("local portal with a slash")
        << QByteArray("http://127.0.0.1:8080/")
        << QStringLiteral("http://127.0.0.1:8080/login?redirect=http://localhost:55667/callback");
}

void TestOAuthListener::handoff_listens_on_loopback_and_opens_login()
{
    QFETCH(QByteArray, portal);
    QFETCH(QString, login);
    if (portal.isEmpty())
        qunsetenv("HALVEX_PORTAL_URL"); // the built-in address
    else
        qputenv("HALVEX_PORTAL_URL", portal);

    QObject owner;
    QVariantList results;
    QList<QUrl> opened;
    OAuthListener *listener = nullptr;
    // Another program may hold the port for a moment; the wizard's user would press again.
    const auto start = [&] {
        listener = SignInHandoff::start(
            &owner, [&](const QVariant &result) { results << result; },
            [&](const QUrl &url) {
                opened << url;
                return false;
            });
        return listener != nullptr;
    };
    QVERIFY(QTest::qWaitFor(start, 60000));
    QCOMPARE(listener->parent(), &owner);
    QCOMPARE(listener->serverAddress(), QHostAddress(QHostAddress::LocalHost));
    QCOMPARE(listener->serverPort(), SignInHandoff::CALLBACK_PORT);
    QCOMPARE(opened.size(), 1);
    QCOMPARE(opened.first().toString(QUrl::FullyEncoded), login);

    exchange(SignInHandoff::CALLBACK_PORT, get("/callback?token=tok-1&user=u&role=r"));
    QCOMPARE(results, QVariantList{sign_in("tok-1", "u", "r")});
}

void TestOAuthListener::handoff_port_busy()
{
    QObject owner;
    int opened = 0;
    const auto open = [&](const QUrl &) {
        ++opened;
        return true;
    };
    {
        QTcpServer holder;
        QVERIFY(QTest::qWaitFor(
            [&] { return holder.listen(QHostAddress::LocalHost, SignInHandoff::CALLBACK_PORT); }, 60000));
        QCOMPARE(SignInHandoff::start(
                     &owner, [](const QVariant &) {}, open),
                 nullptr);
        QCOMPARE(opened, 0);
        QVERIFY(owner.findChildren<OAuthListener *>().isEmpty());
        // The text the wizard shows then names the port that was taken.
        QVERIFY(SignInHandoff::PORT_BUSY_TEXT.contains(QString::number(SignInHandoff::CALLBACK_PORT)));
    }
    // A later press tries again with a new listener.
    QVERIFY(QTest::qWaitFor(
        [&] {
            return SignInHandoff::start(
                       &owner, [](const QVariant &) {}, open) != nullptr;
        },
        60000));
    QCOMPARE(opened, 1);
    QCOMPARE(owner.findChildren<OAuthListener *>().size(), 1);
}

// A program that took the callback port on ::1 only would receive the token of a browser that tries
// ::1 first: the sign-in refuses to start instead.
void TestOAuthListener::handoff_port_busy_on_ipv6()
{
    QTcpServer holder;
    if (!holder.listen(QHostAddress::LocalHostIPv6, 0))
        QSKIP("this machine has no IPv6 loopback");
    holder.close();
    QVERIFY(QTest::qWaitFor(
        [&] { return holder.listen(QHostAddress::LocalHostIPv6, SignInHandoff::CALLBACK_PORT); }, 60000));
    QObject owner;
    int opened = 0;
    QCOMPARE(SignInHandoff::start(
                 &owner, [](const QVariant &) {},
                 [&](const QUrl &) {
                     ++opened;
                     return true;
                 }),
             nullptr);
    QCOMPARE(opened, 0);
    QVERIFY(owner.findChildren<OAuthListener *>().isEmpty());
    // 127.0.0.1 is free again.
    QTcpServer v4;
    QVERIFY(v4.listen(QHostAddress::LocalHost, SignInHandoff::CALLBACK_PORT));
}

QTEST_GUILESS_MAIN(TestOAuthListener)
#include "test_oauth_listener.moc"
