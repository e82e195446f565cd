/*
 * Answers browser requests on a loopback TCP port straight from a QTcpServer, with no HTTP
 * library. load_catalogue packs the products into memory and listen opens the port; from then on
 * the event loop drives the work. _on_ready_read gathers bytes per socket until the request head
 * is complete, _route picks a handler that returns a Response, and _send writes it and closes the
 * connection. A socket's key in _requests means that it still awaits an answer. Archives are built
 * once, so a changed package folder shows up only after a new load.
 */
#include "demo_portal.h"

#include "package_archive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>

#include <cstdio>

namespace {

constexpr qsizetype max_request_head = 16 * 1024;

// A status missing from this switch goes out as "Error", so a handler that returns a new one needs
// a case here.
QByteArray reason_phrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 302:
        return "Found";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    default:
        return "Error";
    }
}

// The newline joins the text before one write, and the flush lets a program reading through a pipe
// see each line at once.
void log_line(const QString &text)
{
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

// Escapes <, >, & and the double quote but not the single quote, so attribute values filled with
// it must stand in double quotes.
QString html(const QString &text)
{
    return text.toHtmlEscaped();
}

// The value of `key` in the query, with "+" read as a space the way HTML forms send it.
QString form_value(const QUrl &url, const QString &key)
{
    // The query stays encoded while "+" is replaced, so a real plus, sent as %2B, survives:
    // "Ada+K%2BL" becomes "Ada%20K%2BL" and then "Ada K+L". Decoding first would turn both into
    // spaces.
    QString query = url.query(QUrl::FullyEncoded);
    query.replace(QLatin1Char('+'), QStringLiteral("%20"));
    return QUrlQuery(query).queryItemValue(key, QUrl::FullyDecoded);
}

// Tokens only ever go back to this machine: an http(s) address on localhost or a loopback address.
bool is_loopback_address(const QUrl &url)
{
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        return false;
    if (url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(url.host());
    return !address.isNull() && address.isLoopback();
}

QString random_token()
{
    // 32 bytes are filled as 8 32-bit words from the system generator and become 64 hex digits,
    // which need no escaping in a query. The size must stay a multiple of 4, or the last bytes
    // would be left uninitialized.
    QByteArray bytes(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    return QString::fromLatin1(bytes.toHex());
}

// Keep this text ASCII: page() reads it as Latin-1.
const char *page_style = R"(
body { margin: 0; min-height: 100vh; display: flex; align-items: center; justify-content: center;
       background: #09090b; color: #fff; font-family: system-ui, sans-serif; }
main { width: 100%; max-width: 560px; margin: 24px; padding: 32px; border: 1px solid #27272a;
       border-radius: 16px; background: #121215; }
h1 { margin-top: 0; font-size: 24px; }
p, li, small { color: #a1a1aa; line-height: 1.5; }
label { display: block; margin: 14px 0 4px; font-weight: 600; }
input { width: 100%; box-sizing: border-box; padding: 10px; border-radius: 8px; border: 1px solid #27272a;
        background: #09090b; color: #fff; font-size: 15px; }
button { margin-top: 20px; width: 100%; padding: 12px; border: 0; border-radius: 8px; background: #3b82f6;
         color: #fff; font-size: 15px; font-weight: 600; cursor: pointer; }
button:hover { background: #2563eb; }
a { color: #3b82f6; }
code { color: #fff; }
)";

// Escapes the title but inserts the content as it is, so callers must pass values from requests or
// the catalogue through html() first.
QByteArray page(const QString &title, const QString &content)
{
    return (QStringLiteral("<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"UTF-8\">"
                           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">"
                           "<title>") +
            html(title) + QStringLiteral("</title><style>") + QString::fromLatin1(page_style) +
            QStringLiteral("</style></head><body><main>") + content +
            QStringLiteral("</main></body></html>\n"))
        .toUtf8();
}

} // namespace

DemoPortal::DemoPortal(QObject *parent) : QObject(parent)
{
    connect(&_server, &QTcpServer::newConnection, this, [this] {
        // One newConnection signal can stand for several waiting sockets, hence the loop.
        while (QTcpSocket *socket = _server.nextPendingConnection()) {
            _requests.insert(socket, {});
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { _on_ready_read(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                // Covers a client that leaves before its head is complete; after an answer the key
                // is already gone. The socket is deleted later because this runs inside its own
                // signal.
                _requests.remove(socket);
                socket->deleteLater();
            });
        }
    });
}

bool DemoPortal::load_catalogue(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    nlohmann::ordered_json catalogue;
    try {
        const QByteArray text = file.readAll();
        catalogue = nlohmann::ordered_json::parse(text.constBegin(), text.constEnd());
    } catch (const std::exception &failure) {
        *error = QStringLiteral("%1 is not valid JSON: %2").arg(path, QString::fromUtf8(failure.what()));
        return false;
    }
    if (!catalogue.is_array()) {
        *error = path + QStringLiteral(" must hold a JSON array of products");
        return false;
    }

    // Package folders are resolved against the catalogue's own folder, so the working directory
    // does not matter.
    const QDir base = QFileInfo(path).absoluteDir();
    for (nlohmann::ordered_json product : catalogue) {
        // is_object comes first because value() throws on anything else. A missing key yields
        // null, which fails is_string just as a number would.
        if (!product.is_object() || !product.value("id", nlohmann::ordered_json()).is_string() ||
            !product.value("package", nlohmann::ordered_json()).is_string()) {
            *error = QStringLiteral("every product needs an \"id\" and a \"package\" text");
            return false;
        }
        const QString id = QString::fromStdString(product["id"].get<std::string>());
        const QString folder = base.filePath(QString::fromStdString(product["package"].get<std::string>()));
        // The folder path is of no use to clients, and a download_url from the file would not know
        // the port; _catalogue adds a fresh one per request.
        product.erase("package");
        product.erase("download_url");
        const QByteArray archive = build_package_archive(folder, id, error);
        if (archive.isEmpty())
            return false;
        // Progress goes to the standard error because readers of the standard output expect the
        // address as its first line.
        std::fprintf(stderr, "packaged %s: %lld bytes\n", qPrintable(id),
                     static_cast<long long>(archive.size()));
        _archives.insert(id, archive);
        _products.push_back(product);
    }
    return true;
}

bool DemoPortal::listen(quint16 port, QString *error)
{
    if (_server.listen(QHostAddress::LocalHost, port))
        return true;
    *error = _server.errorString();
    return false;
}

// Meaningful only after listen has succeeded: with port 0 the system picks the number, and
// serverPort reports the one chosen.
QString DemoPortal::base_url() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(_server.serverPort());
}

void DemoPortal::_on_ready_read(QTcpSocket *socket)
{
    if (!_requests.contains(socket)) {
        socket->readAll(); // answered already; the connection is closing
        return;
    }
    // This reference points into the hash and dies with the remove calls below, so whatever is
    // needed from it must be copied out first. A head may arrive in several pieces, each appended
    // here.
    QByteArray &head = _requests[socket];
    head += socket->readAll();
    const qsizetype end = head.indexOf("\r\n\r\n");
    if (end < 0) {
        if (head.size() > max_request_head) {
            _requests.remove(socket);
            // No method has been parsed yet; passing GET makes _send include the body.
            _send(socket, "GET", QStringLiteral("(too long)"), {400, "text/plain", "Request too long\n", {}});
        }
        return;
    }
    // "GET /login HTTP/1.1" gives three parts. With fewer, value() returns an empty array instead
    // of failing, and the size check below refuses the request.
    const QList<QByteArray> request_line = head.left(head.indexOf("\r\n")).split(' ');
    _requests.remove(socket);
    const QByteArray method = request_line.value(0);
    const QUrl target = QUrl::fromEncoded(request_line.value(1));
    if (request_line.size() != 3 || !request_line.value(1).startsWith('/') || !target.isValid()) {
        _send(socket, method, QStringLiteral("(bad request)"), {400, "text/plain", "Bad request\n", {}});
        return;
    }
    // Only the path is logged, which keeps the name and role in a sign-in query out of the output.
    _send(socket, method, target.path(), _route(method, target));
}

DemoPortal::Response DemoPortal::_route(const QByteArray &method, const QUrl &target) const
{
    // HEAD takes the same route as GET, and _send drops the body.
    if (method != "GET" && method != "HEAD")
        return {405, "text/plain", "Only GET and HEAD are served\n", {{"Allow", "GET, HEAD"}}};
    const QString path = target.path(QUrl::FullyDecoded);
    if (path == QLatin1String("/"))
        return _index();
    if (path == QLatin1String("/api/store/products"))
        return _catalogue();
    if (path == QLatin1String("/login"))
        return _login(target);
    if (path == QLatin1String("/login/complete"))
        return _login_complete(target);
    const QString downloads = QStringLiteral("/downloads/");
    if (path.startsWith(downloads) && path.endsWith(QLatin1String(".zip"))) {
        // The 4 is the length of ".zip": "/downloads/notes.zip" has 20 characters, 20 - 11 - 4 =
        // 5, so the id is "notes". The id is looked up only among the packed archives, not on
        // disk, and an unknown one falls through to 404.
        const QString id = path.mid(downloads.size(), path.size() - downloads.size() - 4);
        const auto it = _archives.constFind(id);
        if (it != _archives.constEnd())
            return {200,
                    "application/zip",
                    *it,
                    {{"Content-Disposition",
                      "attachment; filename=\"" + QUrl::toPercentEncoding(id) + ".zip\""}}};
    }
    return {404, "text/plain", "Not found\n", {}};
}

DemoPortal::Response DemoPortal::_catalogue() const
{
    nlohmann::ordered_json products = nlohmann::ordered_json::array();
    // Works on a copy, so the stored products stay without an address.
    for (nlohmann::ordered_json product : _products) {
        const QString id = QString::fromStdString(product["id"].get<std::string>());
        const QString url = base_url() + QStringLiteral("/downloads/") +
                            QString::fromLatin1(QUrl::toPercentEncoding(id)) + QStringLiteral(".zip");
        product["download_url"] = url.toStdString();
        products.push_back(product);
    }
    // Two pairs that each start with a string make nlohmann build an object here, not an array.
    // The false passed to dump keeps non-ASCII text as UTF-8.
    const nlohmann::ordered_json answer = {{"data", products}, {"total", products.size()}};
    return {
        200, "application/json; charset=utf-8", QByteArray::fromStdString(answer.dump(2, ' ', false)), {}};
}

DemoPortal::Response DemoPortal::_index() const
{
    QString items;
    for (const auto &product : _products) {
        const QString id = QString::fromStdString(product["id"].get<std::string>());
        const QString name = QString::fromStdString(product.value("name", std::string()));
        // One arg call with three values fills the markers in a single pass. Chained calls could
        // take the %2 of an encoded slash, %2F, for a marker.
        items += QStringLiteral("<li><a href=\"/downloads/%1.zip\">%2</a> <small>(%3)</small></li>")
                     .arg(html(QString::fromLatin1(QUrl::toPercentEncoding(id))), html(name), html(id));
    }
    const QString content =
        QStringLiteral(
            "<h1>Halvex demo portal</h1>"
            "<p>The store catalogue is at <a href=\"/api/store/products\">/api/store/products</a>; "
            "sign-in starts at <code>/login?redirect=http://localhost:55667/callback</code>.</p><ul>") +
        items + QStringLiteral("</ul>");
    return {200, "text/html; charset=utf-8", page(QStringLiteral("Halvex demo portal"), content), {}};
}

DemoPortal::Response DemoPortal::_login(const QUrl &target) const
{
    const QString redirect = form_value(target, QStringLiteral("redirect"));
    if (!is_loopback_address(QUrl(redirect)))
        return {
            400,
            "text/html; charset=utf-8",
            page(QStringLiteral("Sign-in"),
                 QStringLiteral("<h1>Cannot sign in</h1><p>The <code>redirect</code> address must be an http "
                                "address on this machine (localhost or 127.0.0.1).</p>")),
            {}};
    // The redirect travels through the form as a hidden field, escaped for its quoted attribute,
    // and comes back to _login_complete.
    const QString content =
        QStringLiteral(
            "<h1>Sign in to Halvex</h1>"
            "<p>This demo portal signs anyone in: type a name and a role. The program receives a "
            "fresh random token.</p>"
            "<form method=\"get\" action=\"/login/complete\">"
            "<input type=\"hidden\" name=\"redirect\" value=\"%1\">"
            "<label for=\"user\">Name</label>"
            "<input id=\"user\" name=\"user\" required maxlength=\"80\" autofocus placeholder=\"Ayşe Kaya\">"
            "<label for=\"role\">Role</label>"
            "<input id=\"role\" name=\"role\" required maxlength=\"40\" value=\"User\" list=\"roles\">"
            "<datalist id=\"roles\"><option value=\"User\"><option value=\"Developer\">"
            "<option value=\"Admin\"></datalist>"
            "<button type=\"submit\">Sign in</button></form>"
            "<p><small>You will be sent back to %2</small></p>")
            .arg(html(redirect), html(redirect));
    return {200, "text/html; charset=utf-8", page(QStringLiteral("Sign in to Halvex"), content), {}};
}

DemoPortal::Response DemoPortal::_login_complete(const QUrl &target) const
{
    QUrl redirect(form_value(target, QStringLiteral("redirect")));
    const QString user = form_value(target, QStringLiteral("user")).trimmed();
    const QString role = form_value(target, QStringLiteral("role")).trimmed();
    // The redirect is checked again because a client can open this address without passing through
    // _login. Trimming makes a name of spaces count as empty.
    if (!is_loopback_address(redirect) || user.isEmpty() || role.isEmpty())
        return {400,
                "text/html; charset=utf-8",
                page(QStringLiteral("Sign-in"),
                     QStringLiteral(
                         "<h1>Cannot sign in</h1><p>A name, a role and a loopback <code>redirect</code> "
                         "address are needed.</p>")),
                {}};

    // Keeps parameters the callback already has: "?x=1" becomes
    // "?x=1&token=...&user=Ada%20K&role=User". Name and role are percent-encoded so that an "&"
    // inside them does not start a new parameter.
    QString query = redirect.query(QUrl::FullyEncoded);
    if (!query.isEmpty())
        query += QLatin1Char('&');
    query += QStringLiteral("token=") + random_token() + QStringLiteral("&user=") +
             QString::fromLatin1(QUrl::toPercentEncoding(user)) + QStringLiteral("&role=") +
             QString::fromLatin1(QUrl::toPercentEncoding(role));
    redirect.setQuery(query, QUrl::StrictMode);
    const QByteArray location = redirect.toEncoded();
    return {302,
            "text/html; charset=utf-8",
            page(QStringLiteral("Signed in"),
                 QStringLiteral("<h1>Signed in</h1><p><a href=\"%1\">Continue</a></p>")
                     .arg(html(QString::fromLatin1(location)))),
            {{"Location", location}}};
}

// Callers take the socket out of _requests before calling this, so bytes that arrive afterwards
// are discarded instead of being read as another request.
void DemoPortal::_send(QTcpSocket *socket, const QByteArray &method, const QString &path,
                       const Response &response)
{
    // Content-Length counts the body for HEAD too, as HTTP allows, though no body follows.
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' +
                      reason_phrase(response.status) + "\r\nContent-Type: " + response.content_type +
                      "\r\nContent-Length: " + QByteArray::number(response.body.size()) +
                      "\r\nCache-Control: no-store\r\nConnection: close\r\n";
    for (const auto &[name, value] : response.headers)
        head += name + ": " + value + "\r\n";
    head += "\r\n";
    socket->write(head);
    if (method != "HEAD")
        socket->write(response.body);
    // Closes only after the pending bytes are written; the disconnected handler then releases the
    // socket.
    socket->disconnectFromHost();
    log_line(QStringLiteral("%1 %2 %3").arg(QString::fromLatin1(method), path).arg(response.status));
}
