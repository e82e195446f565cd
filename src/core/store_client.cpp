/*
 * Fetches the product catalogue asynchronously and hands the usable records to a callback.
 * get_products builds the request from the portal's base address and returns at once; the finished
 * reply reaches on_request_finished together with the callback. There the answer passes three
 * gates: the network error, the UTF-8 check and the JSON parse. What survives is reduced to a list
 * of records.
 */
#include "core/store_client.h"

#include "core/console.h"
#include "core/json_input.h"
#include "core/portal_address.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace {

void store_line(const QString &text)
{
    console_line(QStringLiteral("[StoreAPI] ") + text);
}

QUrl catalogue_url()
{
    QUrl url = portal_address::base_url();
    QString path = url.path();
    // Trailing slashes go first: "/shop/" and "/shop" both give "/shop/api/store/products".
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + QStringLiteral("/api/store/products"));
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}

} // namespace

StoreClient::StoreClient(QObject *parent) : QObject(parent), _manager(new QNetworkAccessManager(this))
{
}

void StoreClient::get_products(Callback callback)
{
    QNetworkRequest request(catalogue_url());
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Halvex/1.0"));
    request.setTransferTimeout(_transfer_timeout_ms);
    QNetworkReply *reply = _manager->get(request);
    // The client is the context object, so a reply finishing after its destruction calls nothing.
    // The callback travels in the lambda, which lets several requests overlap without shared
    // state.
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, callback = std::move(callback)] { on_request_finished(reply, callback); });
}

void StoreClient::on_request_finished(QNetworkReply *reply, const Callback &callback)
{
    // Deferred, since this runs from the reply's own signal and the body is still read below;
    // placed first, it covers every return.
    reply->deleteLater();

    if (reply->error() != QNetworkReply::NoError) {
        store_line(QStringLiteral("Error: ") + reply->errorString());
        callback(false, {});
        return;
    }

    ProductList products;
    try {
        const QByteArray body = reply->readAll();
        if (!body.isValidUtf8())
            throw std::runtime_error("the answer is not valid UTF-8 text");

        Record document;
        try {
            document = JsonInput::parse(body);
        } catch (const Record::parse_error &error) {
            store_line(QStringLiteral("JSON Error: ") + QString::fromUtf8(error.what()));
            callback(false, {});
            return;
        }

        const Record *list = &document;
        // Declared outside the branch because list may point to it until the loop ends. An object
        // without "data" thus counts as an empty catalogue, not as a failure.
        Record empty_list = Record::array();
        if (document.is_object()) {
            const auto data = document.find("data");
            list = data != document.end() ? &*data : &empty_list;
        }
        if (list->is_array()) {
            for (const Record &element : *list) {
                // Elements lacking "id" or "name" are skipped singly; the rest still arrive with
                // ok true.
                if (element.is_object() && element.contains("id") && element.contains("name"))
                    products.push_back(element);
            }
        }
    } catch (const std::exception &error) {
        store_line(QStringLiteral("Parse Error: ") + QString::fromUtf8(error.what()));
        callback(false, {});
        return;
    }
    callback(true, products);
}
