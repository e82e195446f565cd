/*
 * Runs StoreClient against a local HTTP server and checks the request it sends, the products it
 * hands back and the console line it prints on failure. A typical test sets a canned answer for
 * the products path, builds a client and lets _fetch() run the event loop until the callback has
 * fired. The base address travels through the environment variable HALVEX_PORTAL_URL, which init()
 * points at the server before each test; tests that need another address overwrite it before they
 * build their client.
 */
#include "core/store_client.h"

#include "support/http_test_server.h"
#include "support/stdout_capture.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

namespace {

// What the callback delivered, kept so that the checks can run after the event loop has returned.
// A failed request and a missing answer both leave ok false; called tells them apart.
struct Answer {
    bool called = false;
    bool ok = false;
    ProductList products;
    bool on_client_thread = false;
};

// Ids are dumped as JSON text, so their type stays visible: the text id a becomes "a" with its
// quotes, the number 7 becomes a bare 7.
QStringList ids_of(const ProductList &products)
{
    QStringList ids;
    for (const ProductRecord &product : products)
        ids.append(QString::fromStdString(product.at("id").dump()));
    return ids;
}

} // namespace

class TestStoreClient : public QObject {
    Q_OBJECT

private:
    // Lives as long as the test object, so its list of requests can already hold entries when a
    // test begins.
    HttpTestServer _server;

    // Waits for the answer; a capture of the console is finished before anything is checked.
    Answer _fetch(StoreClient &client, StdoutCapture *capture = nullptr)
    {
        Answer answer;
        client.get_products([&answer](bool ok, const ProductList &products) {
            answer.called = true;
            answer.ok = ok;
            answer.products = products;
            // The application object lives in the main thread, so this is true only if the
            // callback ran there and not on a worker thread.
            answer.on_client_thread = QThread::currentThread() == QCoreApplication::instance()->thread();
        });
        // Waiting this way keeps processing events, without which a reply handled by this thread's
        // event loop could not arrive. After 10 seconds it gives up and returns false.
        const bool called = QTest::qWaitFor([&answer] { return answer.called; }, 10000);
        if (capture)
            capture->finish();
        // On failure QVERIFY leaves with a plain return, which a function returning Answer cannot
        // contain; the void lambda gives it a place. The failure is recorded, but _fetch() itself
        // continues and the caller gets the answer as it stands.
        [called] { QVERIFY(called); }();
        return answer;
    }

    void _serve(const HttpTestResponse &response)
    {
        _server.set_response(QStringLiteral("/api/store/products"), response);
    }

private slots:
    void init()
    {
        QVERIFY(_server.is_listening());
        // Set anew for each test, because a changed variable stays in the process after the test
        // that changed it.
        qputenv("HALVEX_PORTAL_URL", _server.base_url().toEncoded());
    }

    void request_carries_path_and_user_agent()
    {
        _serve(HttpTestResponse::ok("[]", "application/json"));
        StoreClient client;
        // Comparing with the count before the call shows that one get_products() sends exactly one
        // request.
        const int before = _server.requests().size();
        const Answer answer = _fetch(client);
        QVERIFY(answer.ok);
        QVERIFY(answer.on_client_thread);
        QCOMPARE(_server.requests().size(), before + 1);
        const HttpTestRequest &request = _server.requests().last();
        QCOMPARE(request.method, QByteArray("GET"));
        QCOMPARE(request.target, QByteArray("/api/store/products"));
        QCOMPARE(request.header("User-Agent"), QByteArray("Halvex/1.0"));
        QVERIFY(request.header("Authorization").isEmpty());
    }

    void base_address_with_a_path()
    {
        _server.set_response(QStringLiteral("/portal/api/store/products"),
                             HttpTestResponse::ok(R"([{"id":"a","name":"A"}])", "application/json"));
        // The base address has a path and a final slash. Joining must keep the path and not double
        // the slash: /portal/ gives /portal/api/store/products.
        qputenv("HALVEX_PORTAL_URL", _server.url(QStringLiteral("/portal/")).toEncoded());
        StoreClient client;
        const Answer answer = _fetch(client);
        QVERIFY(answer.ok);
        QCOMPARE(ids_of(answer.products), QStringList{QStringLiteral("\"a\"")});
    }

    void product_list_data()
    {
        // Each row is valid JSON and product_list() expects ok to be true for it: an unexpected
        // shape means an empty list, not a failure.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("ids");

        const QStringList a_b{QStringLiteral("\"a\""), QStringLiteral("\"b\"")};
        QTest::newRow("object with data")
            << QByteArray(R"({"data":[{"id":"a","name":"A"},{"id":"b","name":"B"}],"total":2})") << a_b;
        QTest::newRow("bare array") << QByteArray(R"([{"id":"a","name":"A"},{"id":"b","name":"B"}])") << a_b;
        QTest::newRow("object without data") << QByteArray(R"({"total":0})") << QStringList{};
        QTest::newRow("data not an array")
            << QByteArray(R"({"data":{"id":"a","name":"A"}})") << QStringList{};
        QTest::newRow("top-level text") << QByteArray(R"("products")") << QStringList{};
        QTest::newRow("empty array") << QByteArray("[]") << QStringList{};
        // Of the nine elements three remain. The first lacks a name, the second an id, and four
        // are not objects. The members only have to be present: an id of 7 with a null name is
        // kept.
        QTest::newRow("elements filtered, order kept")
            << QByteArray(R"([{"id":"a"},{"name":"B"},{"id":"c","name":"C"},"text",42,null,[],)"
                          R"({"id":7,"name":null},{"id":"d","name":"D"}])")
            << QStringList{QStringLiteral("\"c\""), QStringLiteral("7"), QStringLiteral("\"d\"")};
    }

    void product_list()
    {
        QFETCH(QByteArray, body);
        QFETCH(QStringList, ids);
        _serve(HttpTestResponse::ok(body, "application/json"));
        StoreClient client;
        const Answer answer = _fetch(client);
        QVERIFY(answer.ok);
        QCOMPARE(ids_of(answer.products), ids);
    }

    void products_keep_every_member_in_order()
    {
        // The members are deliberately out of alphabetical order, so a record that sorted its keys
        // would put alpha first and fail. The comparison is byte for byte, so the non-ASCII
        // letters must come back unescaped too.
        const QByteArray element =
            R"({"price":0,"id":"blog","zeta":{"x":[1,2]},"name":"Günlük","download_url":"http://127.0.0.1/b.zip","alpha":true})";
        _serve(HttpTestResponse::ok("{\"data\":[" + element + "]}", "application/json"));
        StoreClient client;
        const Answer answer = _fetch(client);
        QVERIFY(answer.ok);
        QCOMPARE(answer.products.size(), std::size_t(1));
        QCOMPARE(QByteArray::fromStdString(answer.products.front().dump()), element);
    }

    void failures_data()
    {
        QTest::addColumn<HttpTestResponse>("response");
        QTest::addColumn<QString>("line_prefix");

        const QString error = QStringLiteral("[StoreAPI] Error: ");
        const QString json_error = QStringLiteral("[StoreAPI] JSON Error: ");
        // The body would be a usable list, so this row shows that the HTTP status decides before
        // the content does.
        QTest::newRow("404 with a catalogue body")
            << HttpTestResponse::error(404, R"([{"id":"a","name":"A"}])") << error;
        QTest::newRow("500") << HttpTestResponse::error(500, "{}") << error;
        QTest::newRow("HTML page with 200")
            << HttpTestResponse::ok("<html><body>Maintenance</body></html>", "text/html") << json_error;
        QTest::newRow("empty body") << HttpTestResponse::ok("", "application/json") << json_error;
        QTest::newRow("truncated JSON")
            << HttpTestResponse::ok(R"({"data":[{"id":"a")", "application/json") << json_error;
        // The byte E9 opens a longer UTF-8 sequence, but a quote follows it, so the text is
        // invalid. This case has its own prefix, apart from the JSON errors above.
        QTest::newRow("not UTF-8") << HttpTestResponse::ok("[{\"id\":\"caf\xe9\",\"name\":\"x\"}]",
                                                           "application/json")
                                   << QStringLiteral("[StoreAPI] Parse Error: ");
    }

    void failures()
    {
        QFETCH(HttpTestResponse, response);
        QFETCH(QString, line_prefix);
        _serve(response);
        StoreClient client;
        StdoutCapture capture;
        const Answer answer = _fetch(client, &capture);
        QVERIFY(!answer.ok);
        QVERIFY(answer.products.empty());
        // _fetch() has already finished this capture; asking again still yields the text printed
        // until then.
        const QStringList lines = capture.finish_lines();
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().startsWith(line_prefix), qPrintable(lines.first()));
        QVERIFY(lines.first().size() > line_prefix.size());
    }

    void unreachable_portal()
    {
        quint16 closed_port = 0;
        {
            // The server takes a port and gives it up at the end of the block, which leaves an
            // address where nothing listens.
            HttpTestServer gone;
            closed_port = gone.port();
        }
        qputenv("HALVEX_PORTAL_URL", QByteArray("http://127.0.0.1:") + QByteArray::number(closed_port));
        StoreClient client;
        StdoutCapture capture;
        const Answer answer = _fetch(client, &capture);
        QVERIFY(!answer.ok);
        QVERIFY(capture.finish().startsWith(QStringLiteral("[StoreAPI] Error: ")));
    }

    void silent_portal_times_out_data()
    {
        QTest::addColumn<HttpTestResponse>("response");
        HttpTestResponse no_answer;
        // One server sends nothing at all, the other stops after a few of the 1000 bytes it
        // announced. The timeout has to end both kinds of wait.
        no_answer.stall_before_answer = true;
        HttpTestResponse half_body = HttpTestResponse::ok(R"([{"id":"a",)", "application/json");
        half_body.announced_length = 1000;
        half_body.stall_after_body = true;
        QTest::newRow("no answer") << no_answer;
        QTest::newRow("body stops") << half_body;
    }

    void silent_portal_times_out()
    {
        QFETCH(HttpTestResponse, response);
        _serve(response);
        StoreClient client;
        // Far shorter than the 10 seconds _fetch() waits, so the failure comes from the client's
        // own timeout.
        client.set_transfer_timeout(300);
        StdoutCapture capture;
        const Answer answer = _fetch(client, &capture);
        QVERIFY(!answer.ok);
        QVERIFY(answer.products.empty());
        QVERIFY(capture.finish().startsWith(QStringLiteral("[StoreAPI] Error: ")));
    }

    void overlapping_calls_each_get_their_answer()
    {
        _serve(HttpTestResponse::ok(R"([{"id":"a","name":"A"}])", "application/json"));
        StoreClient client;
        int answers = 0;
        // The event loop does not run between the calls, so all three are started before the test
        // waits for an answer. A failed or wrongly sized answer adds 0, and the count then stays
        // below 3.
        for (int i = 0; i < 3; ++i)
            client.get_products(
                [&answers](bool ok, const ProductList &products) { answers += ok && products.size() == 1; });
        QTRY_COMPARE_WITH_TIMEOUT(answers, 3, 10000);
    }
};

QTEST_GUILESS_MAIN(TestStoreClient)
#include "test_store_client.moc"
