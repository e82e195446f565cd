/*
 * Sends one request over a blocking socket and hands the growing input to parse_reply on each
 * round, until that finds a whole answer, the peer closes or time runs out. parse_reply starts
 * again from the first byte each time and keeps no state between calls.
 */
#include "support/host_client.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpSocket>

// `reply` is written only when the answer is whole, so a return of 0 leaves it as it was. For
// "HTTP/1.1 200 OK", "Content-Length: 2" and the body "hi", head_end is 34, the body starts at 38
// and the result is 40.
qsizetype parse_reply(const QByteArray &data, HostReply &reply, bool closed)
{
    const qsizetype head_end = data.indexOf("\r\n\r\n");
    if (head_end < 0 || !data.startsWith("HTTP/1."))
        return 0;
    const QList<QByteArray> lines = data.left(head_end).split('\n');
    HostReply parsed;
    const QList<QByteArray> status_line = lines.first().trimmed().split(' ');
    parsed.status = status_line.size() > 1 ? status_line.at(1).toInt() : 0;
    qsizetype length = -1;
    bool chunked = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon < 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-length")
            length = value.toLongLong();
        else if (name == "transfer-encoding" && value.toLower().contains("chunked"))
            chunked = true;
        else if (name == "set-cookie")
            parsed.set_cookies << value;
    }
    qsizetype at = head_end + 4;
    // Chunked framing wins over a Content-Length. In "4\r\nWiki\r\n0\r\n\r\n" the first size line
    // ends at offset 1, its data starts at 3 and the next size line at 9; the chunk of size 0 ends
    // the body.
    if (chunked) {
        for (;;) {
            const qsizetype line_end = data.indexOf("\r\n", at);
            if (line_end < 0)
                return 0;
            bool ok = false;
            const qsizetype size = data.mid(at, line_end - at).trimmed().toLongLong(&ok, 16);
            if (!ok || data.size() < line_end + 2 + size + 2)
                return 0;
            parsed.body += data.mid(line_end + 2, size);
            at = line_end + 2 + size + 2;
            if (size == 0)
                break;
        }
    } else if (length >= 0) {
        if (data.size() < at + length)
            return 0;
        parsed.body = data.mid(at, length);
        at += length;
    } else if (parsed.status == 101 || parsed.status == 204 || parsed.status == 304) {
        // no body
    } else if (closed) {
        parsed.body = data.mid(at);
        at = data.size();
    } else {
        return 0;
    }
    reply = parsed;
    return at;
}

HostReply host_request(quint16 port, const QByteArray &host, const QByteArray &method,
                       const QByteArray &target, const QByteArray &headers, const QByteArray &body,
                       int timeout_ms)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(timeout_ms))
        return {};
    QByteArray request =
        method + ' ' + target + " HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n" + headers;
    // An empty POST still announces a length of 0; the body itself is sent in the loop below.
    if (!body.isEmpty() || method == "POST")
        request += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    request += "\r\n";
    socket.write(request);
    qsizetype written = 0;
    QElapsedTimer clock;
    clock.start();
    // Large bodies go in pieces, so the answer is read while the body is still being sent.
    constexpr qsizetype PIECE = 1 << 20;
    QByteArray data;
    HostReply reply;
    while (clock.elapsed() < timeout_ms) {
        // A body of 2.5 MiB goes as 1, 1 and 0.5 MiB, each piece queued only when less than 1 MiB
        // is waiting to be sent.
        if (written < body.size() && socket.bytesToWrite() < PIECE) {
            const qsizetype piece = qMin(PIECE, body.size() - written);
            socket.write(body.constData() + written, piece);
            written += piece;
        }
        if (socket.bytesToWrite() > 0)
            socket.waitForBytesWritten(100);
        // The wait is short while body remains, so that listening for an early answer hardly slows
        // the sending.
        if (socket.waitForReadyRead(written < body.size() ? 10 : 1000) && socket.isOpen())
            data += socket.readAll();
        if (parse_reply(data, reply) > 0)
            return reply;
        if (socket.state() != QAbstractSocket::ConnectedState) {
            if (socket.isOpen())
                data += socket.readAll();
            // With the connection gone, an answer with neither a length nor chunks can count as
            // whole.
            if (parse_reply(data, reply, true) > 0)
                return reply;
            return {};
        }
    }
    return {};
}
