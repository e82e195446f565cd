/*
 * Accepts connections on loopback, gathers the bytes of each in _pending until the blank line
 * after the headers, records the request and writes the response stored for its path. Socket
 * signals drive all of this. An entry in _pending means that the connection's request is not
 * complete yet; once the entry is gone, later input is thrown away. Queries are cut off before
 * paths are compared, both for choosing the answer and for counting.
 */
#include "http_test_server.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

namespace {

QByteArray reason_phrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

// "/a?x=1" and "/a" both give "/a", so one configured response serves every query.
QString path_of(const QByteArray &target)
{
    const qsizetype query = target.indexOf('?');
    return QString::fromUtf8(query < 0 ? target : target.left(query));
}

} // namespace

HttpTestResponse HttpTestResponse::ok(const QByteArray &body, const QByteArray &content_type)
{
    HttpTestResponse response;
    response.body = body;
    response.headers.append({"Content-Type", content_type});
    return response;
}

HttpTestResponse HttpTestResponse::error(int status, const QByteArray &body)
{
    HttpTestResponse response = ok(body, "text/plain");
    response.status = status;
    return response;
}

HttpTestResponse HttpTestResponse::redirect(const QByteArray &location)
{
    HttpTestResponse response;
    response.status = 302;
    response.headers.append({"Location", location});
    return response;
}

QByteArray HttpTestRequest::header(const QByteArray &name) const
{
    // The first match wins when a header is repeated.
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

HttpTestServer::HttpTestServer(QObject *parent) : QObject(parent), _server(new QTcpServer(this))
{
    // Port 0 lets the system choose a free one; a failure shows in is_listening().
    _server->listen(QHostAddress::LocalHost, 0);
    connect(_server, &QTcpServer::newConnection, this, [this] {
        // One signal may stand for several connections, so the queue is emptied. The entry must
        // exist before readyRead arrives, or the input would be taken for that of an answered
        // connection.
        while (QTcpSocket *socket = _server->nextPendingConnection()) {
            _pending.insert(socket, {});
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { _on_ready_read(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                _pending.remove(socket);
                socket->deleteLater();
            });
        }
    });
}

HttpTestServer::~HttpTestServer()
{
    // The sockets are children of _server. Aborting them here runs their disconnected handlers
    // while _pending still exists.
    for (QTcpSocket *socket : _server->findChildren<QTcpSocket *>())
        socket->abort();
}

bool HttpTestServer::is_listening() const
{
    return _server->isListening();
}

quint16 HttpTestServer::port() const
{
    return _server->serverPort();
}

QUrl HttpTestServer::base_url() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port()));
}

QUrl HttpTestServer::url(const QString &path) const
{
    return QUrl(base_url().toString() + path);
}

void HttpTestServer::set_response(const QString &path, const HttpTestResponse &response)
{
    _responses.insert(path, response);
}

int HttpTestServer::request_count(const QString &path) const
{
    int count = 0;
    for (const HttpTestRequest &request : _requests) {
        if (path_of(request.target) == path)
            ++count;
    }
    return count;
}

void HttpTestServer::_on_ready_read(QTcpSocket *socket)
{
    if (!_pending.contains(socket)) {
        socket->readAll(); // already answered
        return;
    }
    QByteArray &buffer = _pending[socket];
    buffer += socket->readAll();
    // The head may take several reads to arrive. A request body is neither waited for nor
    // recorded.
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return;

    HttpTestRequest request;
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    // value() returns an empty default, so a short request line leaves the method or target empty
    // instead of reading past the list.
    const QList<QByteArray> request_line = lines.value(0).trimmed().split(' ');
    request.method = request_line.value(0);
    request.target = request_line.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            request.headers.append({lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()});
    }
    // `buffer` refers into _pending, so the entry may go only after the head has been copied out.
    _pending.remove(socket);
    _requests.append(request);

    const QString path = path_of(request.target);
    _answer(socket, _responses.value(path, HttpTestResponse::error(404, "not found")));
}

void HttpTestServer::_answer(QTcpSocket *socket, const HttpTestResponse &response)
{
    if (response.stall_before_answer)
        return;
    QByteArray head =
        "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reason_phrase(response.status) + "\r\n";
    for (const auto &[name, value] : response.headers)
        head += name + ": " + value + "\r\n";
    // An announced length of 100 with a body of 10 bytes makes the client see the connection close
    // 90 bytes too early.
    if (response.send_length) {
        const qint64 length =
            response.announced_length >= 0 ? response.announced_length : response.body.size();
        head += "Content-Length: " + QByteArray::number(length) + "\r\n";
    }
    head += "Connection: close\r\n\r\n";
    socket->write(head);
    socket->write(response.body);
    // disconnectFromHost() still sends what is queued before it closes.
    if (!response.stall_after_body)
        socket->disconnectFromHost();
}
