#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// A plain HTTP/1.1 client on loopback that names the host it asks for, so a request reaches a
// name under *.localhost without a resolver.
struct HostReply {
    int status = 0; // 0 when there was no whole answer
    QList<QByteArray> set_cookies;
    QByteArray body;
};

// Sends `method target` with "Host: <host>" (and `headers`, each line ending in CRLF) to
// 127.0.0.1:`port` on a connection of its own and reads the answer up to its end.
HostReply host_request(quint16 port, const QByteArray &host, const QByteArray &method,
                       const QByteArray &target, const QByteArray &headers = {}, const QByteArray &body = {},
                       int timeout_ms = 10000);

inline HostReply host_get(quint16 port, const QByteArray &host, const QByteArray &target = "/",
                          const QByteArray &headers = {})
{
    return host_request(port, host, "GET", target, headers);
}

// Parses one answer from the start of `data`: its status, cookies and body (by Content-Length or
// chunked; with `closed`, the connection has ended and an answer of neither kind is the rest of
// `data`). Returns the number of bytes it took, 0 when the answer is not whole yet.
qsizetype parse_reply(const QByteArray &data, HostReply &reply, bool closed = false);
