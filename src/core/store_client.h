#pragma once

#include "core/records.h"

#include <QObject>

#include <functional>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;

using ProductList = std::vector<ProductRecord>;

// Reads the store catalogue from the portal. Each call of get_products sends one request; its callback
// runs on the thread of the client once the reply has finished. Every failure ends in callback(false, {})
// and one "[StoreAPI] " console line.
class StoreClient : public QObject {
    Q_OBJECT
public:
    using Callback = std::function<void(bool ok, const ProductList &products)>;

    static constexpr int default_transfer_timeout_ms = 30000;

    explicit StoreClient(QObject *parent = nullptr);

    void get_products(Callback callback);
    void on_request_finished(QNetworkReply *reply, const Callback &callback);

    // A request without any data for this long is aborted and counts as a network error.
    void set_transfer_timeout(int milliseconds) { _transfer_timeout_ms = milliseconds; }

private:
    QNetworkAccessManager *_manager;
    int _transfer_timeout_ms = default_transfer_timeout_ms;
};
