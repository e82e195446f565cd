#include "core/oauth_listener.h"

#include "core/asset_manager.h"
#include "core/console.h"
#include "core/oauth_request.h"
#include "core/platform/platform.h"

#include <QFile>
#include <QMetaObject>
#include <QStringDecoder>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

namespace {

// The page's styles come from the Tailwind browser build, pinned to one release and checked against
// its integrity hash, so changed code on the CDN never runs on the page. Without the CDN the page
// still shows its texts.
constexpr auto page_head = R"html(<!DOCTYPE html>
<html lang="tr" class="dark">
<head>
    <meta charset="UTF-8">
    <meta name="viewport" content="width=device-width, initial-scale=1.0">
    <title>Halvex Giriş</title>
    <script src="https://cdn.jsdelivr.net/npm/@tailwindcss/browser@4.3.5/dist/index.global.js" integrity="sha384-t+qLIxS5zM/KF99/doWY+dxTsavdvgayaZt8A9ntLsUjEkiXzYl5M3Ij8zVFPL9j" crossorigin="anonymous"></script>
    <link rel="preconnect" href="https://fonts.googleapis.com">
    <link rel="preconnect" href="https://fonts.gstatic.com" crossorigin>
    <link rel="stylesheet" href="https://fonts.googleapis.com/css2?family=Outfit:wght@300;400;600;800&amp;display=swap">
    <style type="text/tailwindcss">
        @custom-variant dark (&:where(.dark, .dark *));
        @theme {
            --font-sans: "Outfit", sans-serif;
            --color-background: #020617;
            --color-card: #0f172a;
            --color-accent: #3b82f6;
            --animate-bounce-slow: bounce 3s infinite;
            --animate-pulse-slow: pulse 4s cubic-bezier(0.4, 0, 0.6, 1) infinite;
        }
    </style>
    <style>
        .ambience-glow {
            background: radial-gradient(circle at center, rgba(59, 130, 246, 0.15) 0%, rgba(2, 6, 23, 0) 70%);
        }
        .glass-card {
            background: rgba(15, 23, 42, 0.6);
            -webkit-backdrop-filter: blur(12px);
            backdrop-filter: blur(12px);
            border: 1px solid rgba(255, 255, 255, 0.05);
        }
    </style>
</head>
<body class="bg-background text-white min-h-screen flex items-center justify-center overflow-hidden relative selection:bg-accent selection:text-white">
    <div class="fixed inset-0 pointer-events-none">
        <div class="ambience-glow animate-pulse-slow" style="position: absolute; top: 50%; left: 50%; width: 800px; height: 800px; transform: translate(-50%, -50%);"></div>
    </div>
    <div class="relative z-10 flex flex-col items-center justify-center w-full max-w-md mx-4">
        <div class="mb-8 scale-110 opacity-90 hover:opacity-100 transition-all duration-500 hover:scale-125 hover:drop-shadow-[0_0_15px_rgba(59,130,246,0.5)]">
%1)html";

// The rest of the page, the same for both outcomes: %1 is the logo, %2 the icon circle's classes,
// %3 the icon's classes, %4 its path, %5 the heading, %6 the description, %7 the closing script.
constexpr auto page_body = R"html(
        </div>
        <div class="w-full p-8 glass-card rounded-3xl shadow-2xl transform transition-all flex flex-col items-center text-center">
            <div class="%2">
                <svg class="%3" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"><path d="%4"></path></svg>
            </div>
            <h1 class="text-3xl font-bold mb-3 tracking-tight bg-gradient-to-br from-white to-slate-400 bg-clip-text text-transparent">%5</h1>
            <p class="text-slate-400 text-lg leading-relaxed mb-8">%6</p>
            <div class="text-xs text-slate-600 font-medium uppercase tracking-widest">KORMEN</div>
        </div>
    </div>
%7</body>
</html>
)html";

struct PageLook {
    const char *circle;
    const char *icon;
    const char *path;
    const char *heading;
    const char *description;
    const char *script;
};

constexpr PageLook success_look{
    "rounded-full bg-green-500/20 p-4 mb-4 ring-1 ring-green-500/50 shadow-[0_0_20px_rgba(34,197,94,0.3)] "
    "animate-bounce-slow",
    "w-12 h-12 text-green-400",
    "M5 13l4 4L19 7",
    "Giriş Başarılı",
    "Kimlik doğrulama işlemi tamamlandı. Bu pencereyi kapatıp uygulamaya dönebilirsiniz.",
    "    <script>\n        setTimeout(function () { window.close(); }, 3000);\n    </script>\n",
};

constexpr PageLook failure_look{
    "rounded-full bg-red-500/20 p-4 mb-4 ring-1 ring-red-500/50 shadow-[0_0_20px_rgba(239,68,68,0.3)]",
    "w-12 h-12 text-red-400",
    "M6 18L18 6M6 6l12 12",
    "Giriş Başarısız",
    "Giriş işlemi sırasında bir hata oluştu. Lütfen tekrar deneyin.",
    "",
};

// The logo inline when the asset can be read as UTF-8 text, else the program's name as a word.
QString logo_block()
{
    if (const auto path = AssetManager::get_path(QStringLiteral("logo.svg"))) {
        QFile file(*path);
        if (!file.open(QIODevice::ReadOnly)) {
            console_line(QStringLiteral("Error reading logo: ") + file.errorString());
        } else {
            const QByteArray bytes = file.readAll();
            QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            const QString svg = decoder.decode(bytes);
            if (file.error() != QFileDevice::NoError)
                console_line(QStringLiteral("Error reading logo: ") + file.errorString());
            else if (decoder.hasError())
                console_line(QStringLiteral("Error reading logo: the file is not valid UTF-8"));
            else
                return QStringLiteral("            <div class=\"w-40 h-auto mx-auto text-white mb-4\">") +
                       svg + QStringLiteral("</div>");
        }
    }
    return QStringLiteral(
        "            <div class=\"text-4xl font-black tracking-tighter text-white mb-4\">Halvex</div>");
}

// A connection as QTcpServer makes it, but with a read buffer no larger than a request may be, also
// while it waits for its place among the listener's connections.
QTcpSocket *bounded_socket(qintptr descriptor, QObject *parent)
{
    auto *socket = new QTcpSocket(parent);
    socket->setReadBufferSize(OAuthListener::max_request_bytes);
    socket->setSocketDescriptor(descriptor);
    return socket;
}

// The server on ::1, making its connections as the listener does on 127.0.0.1.
class BoundedServer final : public QTcpServer {
public:
    using QTcpServer::QTcpServer;

protected:
    void incomingConnection(qintptr descriptor) override
    {
        addPendingConnection(bounded_socket(descriptor, this));
    }
};

// The head of a request ends at its first empty line; a GET has nothing after it.
bool head_complete(const QByteArray &bytes)
{
    return bytes.contains("\n\r\n") || bytes.contains("\n\n");
}

// Closes `socket` at once after `ms` unless the returned timer is stopped first.
QTimer *end_after(QTcpSocket *socket, int ms)
{
    auto *timer = new QTimer(socket);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    timer->start(ms);
    return timer;
}

} // namespace

OAuthListener::OAuthListener(QObject *parent) : QTcpServer(parent)
{
    watch_server(this);
}

void OAuthListener::watch_server(QTcpServer *server)
{
    connect(server, &QTcpServer::newConnection, this, &OAuthListener::take_connections);
    // On an accept failure (no descriptors left, say) the server stops accepting: try again shortly.
    connect(server, &QTcpServer::acceptError, this, [this, server](QAbstractSocket::SocketError) {
        QTimer::singleShot(accept_retry_ms, server, [server] {
            if (server->isListening())
                server->resumeAccepting();
        });
    });
}

bool OAuthListener::listen_loopback(quint16 port)
{
    // With port 0 the IPv4 pick may be taken on ::1: pick again a few times.
    for (int attempt = 0; attempt < (port == 0 ? 20 : 1); ++attempt) {
        if (!listen(QHostAddress::LocalHost, port))
            return false;
        auto *ipv6 = new BoundedServer(this);
        if (ipv6->listen(QHostAddress::LocalHostIPv6, serverPort())) {
            watch_server(ipv6);
            _ipv6 = ipv6;
            return true;
        }
        const QAbstractSocket::SocketError error = ipv6->serverError();
        delete ipv6;
        // No IPv6 on this machine: nobody can take ::1 either.
        if (error == QAbstractSocket::UnsupportedSocketOperationError ||
            error == QAbstractSocket::SocketAddressNotAvailableError)
            return true;
        QTcpServer::close();
    }
    return false;
}

void OAuthListener::close()
{
    QTcpServer::close();
    delete _ipv6;
    _ipv6 = nullptr;
}

bool OAuthListener::listens_on_ipv6() const
{
    return _ipv6 && _ipv6->isListening();
}

QString OAuthListener::build_page(bool success)
{
    const PageLook &look = success ? success_look : failure_look;
    // One pass over the template, so nothing inserted (the logo) is read as a place marker.
    return QString(QString::fromUtf8(page_head) + QString::fromUtf8(page_body))
        .arg(logo_block(), QString::fromUtf8(look.circle), QString::fromUtf8(look.icon),
             QString::fromUtf8(look.path), QString::fromUtf8(look.heading),
             QString::fromUtf8(look.description), QString::fromUtf8(look.script));
}

QByteArray OAuthListener::build_response(bool success)
{
    return QByteArrayLiteral("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n\r\n") +
           build_page(success).toUtf8();
}

void OAuthListener::incomingConnection(qintptr descriptor)
{
    addPendingConnection(bounded_socket(descriptor, this));
}

void OAuthListener::take_connections()
{
    // One from each server in turn, so that a flood on one address does not starve the other.
    _waiting = false;
    for (bool took = true; took;) {
        took = false;
        for (QTcpServer *server : {static_cast<QTcpServer *>(this), _ipv6}) {
            if (!server || !server->hasPendingConnections())
                continue;
            // Every place holds a connection that has spoken: the rest wait in the server's queue
            // (which stops accepting once full) until one ends.
            if (_open >= max_connections && !make_room()) {
                _waiting = true;
                return;
            }
            adopt(server->nextPendingConnection());
            took = true;
        }
    }
}

// Closes the oldest open connection that has sent nothing, not even bytes still unread; false when
// every one has spoken.
bool OAuthListener::make_room()
{
    _silent.removeAll(nullptr);
    const auto silent =
        std::find_if(_silent.cbegin(), _silent.cend(), [](const QPointer<QTcpSocket> &socket) {
            return socket->bytesAvailable() == 0 && platform::unread_bytes(socket->socketDescriptor()) == 0;
        });
    if (silent == _silent.cend())
        return false;
    QTcpSocket *socket = *silent;
    _silent.erase(silent);
    delete socket;
    return true;
}

void OAuthListener::adopt(QTcpSocket *socket)
{
    // Gone without a word while it waited for its place: nothing to answer.
    if (socket->state() != QAbstractSocket::ConnectedState && socket->bytesAvailable() == 0) {
        delete socket;
        return;
    }
    ++_open;
    socket->setParent(this);
    connect(socket, &QObject::destroyed, this, [this] {
        --_open;
        _silent.removeAll(nullptr);
        if (_waiting)
            QMetaObject::invokeMethod(this, &OAuthListener::take_connections, Qt::QueuedConnection);
    });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    _silent.append(socket);

    // First the time to begin the request, then the time to complete it.
    auto *timer = new QTimer(socket);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this, socket, timer] {
        if (_silent.removeAll(socket) > 0) {
            socket->abort();
            socket->deleteLater();
        } else {
            read_socket(socket, timer);
        }
    });
    timer->start(idle_timeout_ms);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, timer] { receive(socket, timer); });
    // What came while the connection waited for its place gave its notice then, to nobody.
    if (socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(
            socket, [this, socket, timer] { receive(socket, timer); }, Qt::QueuedConnection);
}

void OAuthListener::receive(QTcpSocket *socket, QTimer *timer)
{
    // Answered already (a queued call can come late).
    if (socket->parent() != this || socket->bytesAvailable() == 0)
        return;
    if (_silent.removeAll(socket) > 0)
        timer->start(read_timeout_ms);
    if (socket->bytesAvailable() >= max_request_bytes ||
        head_complete(socket->peek(socket->bytesAvailable())))
        read_socket(socket, timer);
}

void OAuthListener::read_socket(QTcpSocket *socket, QTimer *timer)
{
    // One request per connection. The result handler may stop or delete this listener while the
    // request is handled: the socket then belongs to no one and ends itself once the answer is out.
    timer->stop();
    disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
    socket->setParent(nullptr);

    const OAuthRequestOutcome outcome = parse_oauth_request(socket->readAll());
    if (!outcome.error.isEmpty())
        console_line(QStringLiteral("OAuth Error: ") + outcome.error);
    if (!outcome.result.isNull())
        emit token_recieved(outcome.result);
    // Nothing of this listener is touched from here on.
    if (outcome.answer != OAuthRequestOutcome::Answer::None)
        send_response(socket, outcome.answer == OAuthRequestOutcome::Answer::Success);
    finish(socket);
}

void OAuthListener::send_response(QTcpSocket *socket, bool success)
{
    socket->write(build_response(success));
    socket->flush();
}

// A close with unread input resets the connection, and the browser loses whatever of the answer it
// has not read yet. So: send everything, end the sending half (the browser sees the end of the page),
// then read and drop what still comes until the browser closes, or give up after a while.
void OAuthListener::finish(QTcpSocket *socket)
{
    connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->readAll(); });
    socket->readAll();
    end_after(socket, linger_timeout_ms);

    const auto end_sending = [socket] {
        if (socket->bytesToWrite() > 0 || socket->property("halvex_sent_all").toBool())
            return;
        socket->setProperty("halvex_sent_all", true);
        if (!platform::shutdown_send(socket->socketDescriptor()))
            socket->disconnectFromHost();
    };
    connect(socket, &QTcpSocket::bytesWritten, socket, end_sending);
    end_sending();
}
