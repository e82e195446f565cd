#include "core/oauth_listener.h"

#include "core/asset_manager.h"
#include "core/console.h"
#include "core/oauth_request.h"

#include <QFile>
#include <QStringDecoder>
#include <QTcpSocket>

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
)html";

constexpr auto success_card = R"html(
        </div>
        <div class="w-full p-8 glass-card rounded-3xl shadow-2xl transform transition-all flex flex-col items-center text-center">
            <div class="rounded-full bg-green-500/20 p-4 mb-4 ring-1 ring-green-500/50 shadow-[0_0_20px_rgba(34,197,94,0.3)] animate-bounce-slow">
                <svg class="w-12 h-12 text-green-400" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"><path d="M5 13l4 4L19 7"></path></svg>
            </div>
            <h1 class="text-3xl font-bold mb-3 tracking-tight bg-gradient-to-br from-white to-slate-400 bg-clip-text text-transparent">Giriş Başarılı</h1>
            <p class="text-slate-400 text-lg leading-relaxed mb-8">Kimlik doğrulama işlemi tamamlandı. Bu pencereyi kapatıp uygulamaya dönebilirsiniz.</p>
            <div class="text-xs text-slate-600 font-medium uppercase tracking-widest">KORMEN</div>
        </div>
    </div>
    <script>
        setTimeout(function () { window.close(); }, 3000);
    </script>
</body>
</html>
)html";

constexpr auto failure_card = R"html(
        </div>
        <div class="w-full p-8 glass-card rounded-3xl shadow-2xl transform transition-all flex flex-col items-center text-center">
            <div class="rounded-full bg-red-500/20 p-4 mb-4 ring-1 ring-red-500/50 shadow-[0_0_20px_rgba(239,68,68,0.3)]">
                <svg class="w-12 h-12 text-red-400" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"><path d="M6 18L18 6M6 6l12 12"></path></svg>
            </div>
            <h1 class="text-3xl font-bold mb-3 tracking-tight bg-gradient-to-br from-white to-slate-400 bg-clip-text text-transparent">Giriş Başarısız</h1>
            <p class="text-slate-400 text-lg leading-relaxed mb-8">Giriş işlemi sırasında bir hata oluştu. Lütfen tekrar deneyin.</p>
            <div class="text-xs text-slate-600 font-medium uppercase tracking-widest">KORMEN</div>
        </div>
    </div>
</body>
</html>
)html";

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

} // namespace

OAuthListener::OAuthListener(QObject *parent) : QTcpServer(parent)
{
    connect(this, &QTcpServer::newConnection, this, &OAuthListener::handle_conn);
}

QString OAuthListener::build_page(bool success)
{
    return QString::fromUtf8(page_head) + logo_block() +
           QString::fromUtf8(success ? success_card : failure_card);
}

QByteArray OAuthListener::build_response(bool success)
{
    return QByteArrayLiteral("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n\r\n") +
           build_page(success).toUtf8();
}

void OAuthListener::handle_conn()
{
    QTcpSocket *socket = nextPendingConnection();
    if (!socket)
        return;
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read_socket(socket); });
}

void OAuthListener::read_socket(QTcpSocket *socket)
{
    // One read per connection. The result handler may stop or delete this listener while the
    // request is handled: the socket then belongs to no one and ends itself once the answer is out.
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
    socket->disconnectFromHost();
}

void OAuthListener::send_response(QTcpSocket *socket, bool success)
{
    socket->write(build_response(success));
    socket->flush();
}
