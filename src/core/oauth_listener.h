#pragma once

#include <QTcpServer>
#include <QVariant>

class QTcpSocket;

// The loopback endpoint that the portal sends the browser back to after a sign-in. Each connection
// is read once: the request is parsed, `token_recieved` reports the result, the browser gets a result
// page and the connection is closed.
class OAuthListener : public QTcpServer {
    Q_OBJECT

public:
    explicit OAuthListener(QObject *parent = nullptr);

    // The result page, status line and header included, as written to the browser.
    static QByteArray build_response(bool success);

    // The HTML page alone. The logo asset is read anew on every call.
    static QString build_page(bool success);

signals:
    // A QVariantMap of "token", "user" and "role", or a text beginning with "error:". Emitted at most
    // once per connection, before the answer is written.
    void token_recieved(const QVariant &result);

private slots:
    void handle_conn();

private:
    void read_socket(QTcpSocket *socket);
    static void send_response(QTcpSocket *socket, bool success);
};
