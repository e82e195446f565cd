#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QUrl>

#include <utility>

class QTcpServer;
class QTcpSocket;

// What the test server answers for one path.
struct HttpTestResponse {
    int status = 200;
    QByteArray body;
    QList<std::pair<QByteArray, QByteArray>> headers; // sent as they are, after the status line
    bool send_length = true;          // a Content-Length header; without it the close ends the body
    qint64 announced_length = -1;     // the Content-Length sent; -1 means the body's size
    bool stall_before_answer = false; // read the request, then send nothing at all
    bool stall_after_body = false;    // send the body, then keep the connection open and silent

    static HttpTestResponse ok(const QByteArray &body,
                               const QByteArray &content_type = "application/octet-stream");
    static HttpTestResponse error(int status, const QByteArray &body = "error");
    static HttpTestResponse redirect(const QByteArray &location);
};
Q_DECLARE_METATYPE(HttpTestResponse)

// One request as the server received it.
struct HttpTestRequest {
    QByteArray method;
    QByteArray target; // the request target: path and query
    QList<std::pair<QByteArray, QByteArray>> headers;

    QByteArray header(const QByteArray &name) const; // case-insensitive; empty when absent
};

// A small HTTP/1.1 server on 127.0.0.1 for tests. Each path answers with its configured response;
// unknown paths get 404. Every connection closes after one answer, unless the response stalls.
// It runs in the thread that created it, so that thread's event loop must spin (QTRY_*, QSignalSpy::wait).
class HttpTestServer : public QObject {
    Q_OBJECT
public:
    explicit HttpTestServer(QObject *parent = nullptr);
    ~HttpTestServer() override;

    bool is_listening() const;
    quint16 port() const;
    QUrl base_url() const;               // http://127.0.0.1:<port>
    QUrl url(const QString &path) const; // the base address with this path (and query)

    void set_response(const QString &path, const HttpTestResponse &response);
    const QList<HttpTestRequest> &requests() const { return _requests; }
    int request_count(const QString &path) const;

private:
    void _on_ready_read(QTcpSocket *socket);
    void _answer(QTcpSocket *socket, const HttpTestResponse &response);

    QTcpServer *_server;
    QHash<QString, HttpTestResponse> _responses;
    QHash<QTcpSocket *, QByteArray> _pending;
    QList<HttpTestRequest> _requests;
};
