#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>

#include <nlohmann/json.hpp>

#include <utility>

class QTcpSocket;
class QUrl;

// A stand-in for the web portal on 127.0.0.1: the store catalogue at /api/store/products, each
// product's ZIP archive at /downloads/<id>.zip and a sign-in page at /login that sends the browser back
// to a loopback callback with a random token, the user name and the role.
class DemoPortal : public QObject {
    Q_OBJECT
public:
    explicit DemoPortal(QObject *parent = nullptr);

    // Reads the catalogue (a JSON array of products; each one's "package" names a folder relative to
    // the catalogue file) and builds every package's archive.
    bool load_catalogue(const QString &path, QString *error);
    bool listen(quint16 port, QString *error);
    QString base_url() const;
    int product_count() const { return static_cast<int>(_products.size()); }

private:
    struct Response {
        int status = 200;
        QByteArray content_type = "text/html; charset=utf-8";
        QByteArray body;
        QList<std::pair<QByteArray, QByteArray>> headers;
    };

    void _on_ready_read(QTcpSocket *socket);
    Response _route(const QByteArray &method, const QUrl &target) const;
    Response _catalogue() const;
    Response _index() const;
    Response _login(const QUrl &target) const;
    Response _login_complete(const QUrl &target) const;
    void _send(QTcpSocket *socket, const QByteArray &method, const QString &path, const Response &response);

    QTcpServer _server;
    nlohmann::ordered_json _products = nlohmann::ordered_json::array();
    QHash<QString, QByteArray> _archives; // by product id
    QHash<QTcpSocket *, QByteArray> _requests;
};
