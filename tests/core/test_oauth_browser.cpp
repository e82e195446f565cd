#include "core/oauth_listener.h"
#include "core/sign_in_handoff.h"
#include "support/headless_chromium.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>
#include <QVariantMap>

namespace {

// A stand-in for the portal on loopback: its login page sends the browser straight back to the
// redirect address with a sign-in, and /opener opens a page in a popup and reports when it closes.
class LoopbackPortal : public QTcpServer {
public:
    QStringList redirects; // the "redirect" values the login page was given

    LoopbackPortal()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
            }
        });
    }

    QUrl base() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(serverPort())); }

private:
    void answer(QTcpSocket *socket)
    {
        QObject::disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
        const QList<QByteArray> words = socket->readAll().split('\n').first().split(' ');
        const QUrl url(QString::fromUtf8(words.value(1)));
        const QUrlQuery query(url);
        QByteArray reply;
        if (url.path() == QLatin1String("/login")) {
            const QString redirect = query.queryItemValue(QStringLiteral("redirect"), QUrl::FullyDecoded);
            redirects << redirect;
            reply =
                "HTTP/1.1 302 Found\r\nLocation: " + redirect.toUtf8() +
                "?token=browser-tok&user=Ay%25C5%259Fe+Y%C4%B1lmaz&role=Admin\r\nContent-Length: 0\r\n\r\n";
        } else if (url.path() == QLatin1String("/opener")) {
            const QString target = query.queryItemValue(QStringLiteral("target"), QUrl::FullyDecoded);
            const QByteArray page =
                "<!DOCTYPE html><html><body><p id=\"state\">starting</p><script>\n"
                "const started = performance.now();\n"
                "const popup = window.open(\"" +
                target.toUtf8() +
                "\");\n"
                "const state = document.getElementById(\"state\");\n"
                "if (!popup) { state.textContent = \"blocked\"; } else {\n"
                "  state.textContent = \"open\";\n"
                "  const timer = setInterval(function () {\n"
                "    if (popup.closed) {\n"
                "      state.textContent = \"closed after \" + Math.round(performance.now() - started);\n"
                "      clearInterval(timer);\n"
                "    }\n"
                "  }, 50);\n"
                "}\n"
                "</script></body></html>";
            reply = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                    QByteArray::number(page.size()) + "\r\n\r\n" + page;
        } else {
            reply = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
        }
        socket->write(reply);
        socket->disconnectFromHost();
    }
};

// Headless Debian chromium that prints the DOM of `url` once loaded (or once `virtual_ms` of page time
// have passed). Host names other than localhost do not resolve, so the page never reaches the internet.
class HeadlessBrowser {
public:
    explicit HeadlessBrowser(const QUrl &url, int virtual_ms = 0)
    {
        QStringList arguments = headless_chromium_arguments(_profile.path(), virtual_ms);
        arguments << QStringLiteral("--disable-popup-blocking");
        arguments << QStringLiteral("--dump-dom") << url.toString(QUrl::FullyEncoded);
        _process.start(chromium_path, arguments);
    }

    ~HeadlessBrowser()
    {
        if (_process.state() != QProcess::NotRunning) {
            _process.kill();
            _process.waitForFinished(10000);
        }
    }

    // Waits (serving the event loop meanwhile) until the browser has exited; its printed DOM.
    QString wait_for_dom()
    {
        if (!QTest::qWaitFor([this] { return _process.state() == QProcess::NotRunning; }, 90000))
            return {};
        return QString::fromUtf8(_process.readAllStandardOutput());
    }

private:
    QTemporaryDir _profile;
    QProcess _process;
};

} // namespace

class TestOAuthBrowser : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void sign_in_through_browser();
    void result_page_closing_data();
    void result_page_closing();
};

void TestOAuthBrowser::initTestCase()
{
    if (!QFileInfo(chromium_path).isExecutable())
        QSKIP("chromium is not installed");
}

// The whole road: the hand-off opens the portal's login page, the portal sends the browser back to
// the callback, the listener reports the sign-in once and the browser shows the success page.
void TestOAuthBrowser::sign_in_through_browser()
{
    LoopbackPortal portal;
    QVERIFY(portal.listen(QHostAddress::LocalHost, 0));
    qputenv("HALVEX_PORTAL_URL", portal.base().toString().toUtf8());

    QObject owner;
    QVariantList results;
    std::unique_ptr<HeadlessBrowser> browser;
    const auto start = [&] {
        return SignInHandoff::start(
                   &owner, [&](const QVariant &result) { results << result; },
                   [&](const QUrl &url) {
                       browser = std::make_unique<HeadlessBrowser>(url);
                       return true;
                   }) != nullptr;
    };
    // Another program may hold the callback port for a moment.
    QVERIFY(QTest::qWaitFor(start, 60000));
    QVERIFY(browser);
    const QString dom = browser->wait_for_dom();
    qunsetenv("HALVEX_PORTAL_URL");

    QCOMPARE(portal.redirects, QStringList{"http://localhost:55667/callback"});
    const QVariant expected = QVariantMap{{QStringLiteral("token"), QStringLiteral("browser-tok")},
                                          {QStringLiteral("user"), QString::fromUtf8("Ayşe Yılmaz")},
                                          {QStringLiteral("role"), QStringLiteral("Admin")}};
    QCOMPARE(results, QVariantList{expected});
    QVERIFY2(dom.contains(QRegularExpression(QString::fromUtf8("<h1 [^>]*>Giriş Başarılı</h1>"))),
             qPrintable(dom.left(400)));
}

// In a real browser the success page closes its window after 3 seconds; the failure page stays open.
void TestOAuthBrowser::result_page_closing_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QVariant>("result");
    QTest::addColumn<bool>("closes");

    QTest::newRow("success") << QStringLiteral("/callback?token=tok-2")
                             << QVariant(QVariantMap{{QStringLiteral("token"), QStringLiteral("tok-2")},
                                                     {QStringLiteral("user"), QStringLiteral("Unknown")},
                                                     {QStringLiteral("role"), QStringLiteral("User")}})
                             << true;
    QTest::newRow("failure") << QStringLiteral("/callback?token=")
                             << QVariant(QStringLiteral("error:no_token")) << false;
}

void TestOAuthBrowser::result_page_closing()
{
    QFETCH(QString, path);
    QFETCH(QVariant, result);
    QFETCH(bool, closes);

    OAuthListener listener;
    QVERIFY(listener.listen(QHostAddress::LocalHost, 0));
    QSignalSpy spy(&listener, &OAuthListener::token_recieved);
    LoopbackPortal portal;
    QVERIFY(portal.listen(QHostAddress::LocalHost, 0));

    const QString target = QStringLiteral("http://localhost:%1").arg(listener.serverPort()) + path;
    // The opener is on the same site as the callback, as the portal and the program are to the browser.
    QUrl opener = portal.base();
    opener.setHost(QStringLiteral("localhost"));
    opener.setPath(QStringLiteral("/opener"));
    opener.setQuery(
        QUrlQuery{{QStringLiteral("target"), QString::fromLatin1(QUrl::toPercentEncoding(target))}});

    // Page time runs ahead of the clock: ten seconds of it pass in a moment.
    HeadlessBrowser browser(opener, 10000);
    const QString dom = browser.wait_for_dom();
    const QRegularExpressionMatch state =
        QRegularExpression(QStringLiteral("<p id=\"state\">([^<]*)</p>")).match(dom);
    QVERIFY2(state.hasMatch(), qPrintable(dom.left(400)));

    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0).at(0), result);
    if (closes) {
        const QRegularExpressionMatch closed =
            QRegularExpression(QStringLiteral("^closed after (\\d+)$")).match(state.captured(1));
        QVERIFY2(closed.hasMatch(), qPrintable(state.captured(1)));
        const int after = closed.captured(1).toInt();
        QVERIFY2(after >= 3000 && after < 6000, qPrintable(state.captured(1)));
        qInfo("%s", qPrintable(state.captured(1)));
    } else {
        QCOMPARE(state.captured(1), QStringLiteral("open"));
    }
}

QTEST_GUILESS_MAIN(TestOAuthBrowser)
#include "test_oauth_browser.moc"
