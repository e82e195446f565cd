#pragma once

#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QVariant>

class QTimer;

// The loopback endpoint that the portal sends the browser back to after a sign-in. Each connection
// is handled once: its request is gathered until the head is complete (its first empty line), then
// parsed, `token_recieved` reports the result, the browser gets a result page and the connection is
// closed.
//
// Any local program can connect, so the listener guards itself. At most `max_connections` are open
// at once. A newcomer that finds them all taken closes the oldest one that has not sent a byte yet;
// one that has sent the start of a request keeps its place. When every open one has spoken,
// newcomers wait in the server's queue of pending connections until a place is free. A connection
// that sends nothing for `idle_timeout_ms` is closed; one whose request is not complete
// `read_timeout_ms` after its first bytes, or has reached `max_request_bytes`, is handled with what
// has arrived. When accepting fails (no file descriptors left) it tries again after
// `accept_retry_ms`.
class OAuthListener : public QTcpServer {
    Q_OBJECT

public:
    static constexpr int max_connections = 16;
    static constexpr int idle_timeout_ms = 5000;
    static constexpr int read_timeout_ms = 3000;
    // The most of a request that is kept, also while a connection waits for its place.
    static constexpr qint64 max_request_bytes = 64 * 1024;
    static constexpr int accept_retry_ms = 200;
    // After the answer: how long the browser may take to read it and close its side.
    static constexpr int linger_timeout_ms = 5000;

    explicit OAuthListener(QObject *parent = nullptr);

    // Listens on `port` of 127.0.0.1 and, where the machine has IPv6, of ::1 as well, so that no other
    // program can take either address of "localhost". False when the port is taken on either; nothing
    // listens then. Port 0 picks a port free on both.
    bool listen_loopback(quint16 port);

    // Stops listening on both addresses (QTcpServer::close stops the IPv4 one only). Connections
    // already open are still answered.
    void close();

    // True while ::1 is listened on too.
    bool listens_on_ipv6() const;

    // Connections being handled now (read, answered or closing).
    int connection_count() const { return _open; }

    // The result page, status line and header included, as written to the browser.
    static QByteArray build_response(bool success);

    // The HTML page alone. The logo asset is read anew on every call.
    static QString build_page(bool success);

protected:
    void incomingConnection(qintptr descriptor) override;

signals:
    // A QVariantMap of "token", "user" and "role", or a text beginning with "error:". Emitted at most
    // once per connection, before the answer is written.
    void token_recieved(const QVariant &result);

private:
    void watch_server(QTcpServer *server);
    void take_connections();
    bool make_room();
    void adopt(QTcpSocket *socket);
    void receive(QTcpSocket *socket, QTimer *timer);
    void read_socket(QTcpSocket *socket, QTimer *timer);
    static void send_response(QTcpSocket *socket, bool success);
    static void finish(QTcpSocket *socket);

    QTcpServer *_ipv6 = nullptr;
    int _open = 0;
    bool _waiting = false;               // connections wait for a place
    QList<QPointer<QTcpSocket>> _silent; // open and nothing read yet, oldest first
};
