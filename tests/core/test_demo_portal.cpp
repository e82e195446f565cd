#include "core/install_worker.h"
#include "core/store_client.h"

#include "support/port_probe.h"
#include "support/temp_workdir.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <memory>

namespace {

struct Fetched {
    int status = 0;
    QByteArray body;
    QByteArray location;
};

// One GET without following redirects; status 0 when the server cannot be reached.
Fetched fetch(const QUrl &url)
{
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(5000);
    QNetworkReply *reply = manager.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    Fetched fetched;
    fetched.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    fetched.body = reply->readAll();
    fetched.location = reply->rawHeader("Location");
    delete reply;
    return fetched;
}

} // namespace

// The demo portal as users meet it: its catalogue read by the store client, every package installed
// by the installer and started with its runtime, and its sign-in page.
class TestDemoPortal : public QObject {
    Q_OBJECT

private:
    QTemporaryDir _temp;
    QProcess _portal;
    QString _base;
    ProductList _products;

    ProductRecord _product(const QString &id) const
    {
        for (const ProductRecord &product : _products) {
            if (record_text(product, "id") == id)
                return product;
        }
        return {};
    }

private slots:
    void initTestCase()
    {
        // A private system temporary folder for the installer's download and staging folder.
        QVERIFY(_temp.isValid());
        qputenv("TMPDIR", QFile::encodeName(_temp.path()));

        const QString program = QStringLiteral(HALVEX_BINARY_DIR "/halvex-demo-portal");
        QVERIFY2(QFile::exists(program), "build the halvex-demo-portal target first");
        _portal.start(program, {QStringLiteral("--port"), QStringLiteral("0")});
        QVERIFY(_portal.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(_portal.canReadLine(), 30000);
        const QString line = QString::fromUtf8(_portal.readLine()).trimmed();
        QVERIFY2(line.startsWith(QStringLiteral("listening on http://127.0.0.1:")), qPrintable(line));
        _base = line.mid(QStringLiteral("listening on ").size());
        qputenv("HALVEX_PORTAL_URL", _base.toUtf8());

        StoreClient client;
        bool answered = false;
        bool ok = false;
        client.get_products([&](bool success, const ProductList &products) {
            answered = true;
            ok = success;
            _products = products;
        });
        QTRY_VERIFY_WITH_TIMEOUT(answered, 10000);
        QVERIFY(ok);
    }

    void cleanupTestCase()
    {
        _portal.kill();
        _portal.waitForFinished();
    }

    void catalogue_covers_every_field_and_category()
    {
        QVERIFY(_products.size() >= 3);
        QStringList categories;
        bool priced = false;
        bool rated = false;
        bool unrated = false;
        QStringList tags;
        for (const ProductRecord &product : _products) {
            for (const char *key : {"id", "name", "description", "category", "author", "rating", "tags",
                                    "downloads", "price", "download_url"})
                QVERIFY2(product.contains(key), key);
            QVERIFY(!product.contains("package"));
            QVERIFY(record_text(product, "download_url").startsWith(_base + QStringLiteral("/downloads/")));
            categories.append(record_text(product, "category").toLower());
            priced = priced || product["price"].get<double>() > 0;
            rated = rated || product["rating"].get<double>() > 0;
            unrated = unrated || product["rating"].get<double>() == 0;
            for (const auto &tag : product["tags"])
                tags.append(QString::fromStdString(tag.get<std::string>()).toLower());
        }
        for (const char *category : {"web", "database", "tool"})
            QVERIFY2(categories.contains(QLatin1String(category)), category);
        QVERIFY(priced && rated && unrated);
        QVERIFY(tags.contains(QStringLiteral("official")));
        QVERIFY(tags.contains(QStringLiteral("verified")));
    }

    void packages_install_and_serve_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QStringList>("program"); // the runtime and its arguments; %1 is the port
        QTest::addColumn<QByteArray>("page_text");
        QTest::newRow("PHP site") << QStringLiteral("vitrin")
                                  << QStringList{QStringLiteral("php"), QStringLiteral("-S"),
                                                 QStringLiteral("127.0.0.1:%1"), QStringLiteral("-t"),
                                                 QStringLiteral("public")}
                                  << QByteArray("Environment</dt><dd>staging");
        QTest::newRow("PHP guestbook")
            << QStringLiteral("ziyaretci-defteri")
            << QStringList{QStringLiteral("php"), QStringLiteral("-S"), QStringLiteral("127.0.0.1:%1"),
                           QStringLiteral("-t"), QStringLiteral("public")}
            << QByteArray("<title>Demo Defter</title>");
        QTest::newRow("Python notes")
            << QStringLiteral("not-defteri")
            << QStringList{QStringLiteral("/usr/bin/python3"), QStringLiteral("server.py"),
                           QStringLiteral("--port"), QStringLiteral("%1")}
            << QByteArray("Environment staging");
        QTest::newRow("Node monitor") << QStringLiteral("nabiz")
                                      << QStringList{QStringLiteral("node"), QStringLiteral("server.js"),
                                                     QStringLiteral("--port"), QStringLiteral("%1")}
                                      << QByteArray("environment staging");
    }

    void packages_install_and_serve()
    {
        QFETCH(QString, id);
        QFETCH(QStringList, program);
        QFETCH(QByteArray, page_text);
        const ProductRecord product = _product(id);
        QVERIFY2(!product.is_null(), qPrintable(id));
        if (QStandardPaths::findExecutable(program.first()).isEmpty() && !QFile::exists(program.first()))
            QSKIP("runtime not installed");

        TempWorkdir workdir;
        QVERIFY(workdir.is_valid());
        InstallWorker worker(product);
        bool finished = false;
        bool success = false;
        QString message;
        connect(&worker, &InstallWorker::finished, this, [&](bool ok, const QString &text) {
            finished = true;
            success = ok;
            message = text;
        });
        worker.start();
        QTRY_VERIFY_WITH_TIMEOUT(finished, 30000);
        worker.wait();
        QVERIFY2(success, qPrintable(message));

        // Run it the way a deployment does: in its folder, with a .env beside it.
        const QString app = QDir(workdir.systems_root()).filePath(id);
        const auto port = static_cast<quint16>(unused_port());
        QFile env(app + QStringLiteral("/.env"));
        QVERIFY(env.open(QIODevice::WriteOnly));
        env.write("PORT=" + QByteArray::number(port) +
                  "\nAPP_ENV=staging\nAPP_NAME=Demo Defter\nDB_DATABASE=\n");
        env.close();

        QProcess server;
        server.setWorkingDirectory(app);
        server.setProcessChannelMode(QProcess::MergedChannels);
        QStringList arguments = program.mid(1);
        for (QString &argument : arguments)
            argument.replace(QStringLiteral("%1"), QString::number(port));
        server.start(program.first(), arguments);
        QVERIFY(server.waitForStarted());
        QByteArray output;
        connect(&server, &QProcess::readyRead, this, [&] { output += server.readAll(); });
        const auto stop = qScopeGuard([&] {
            server.kill();
            server.waitForFinished();
        });

        const QUrl url(QStringLiteral("http://127.0.0.1:%1/").arg(port));
        Fetched page;
        const bool up = QTest::qWaitFor(
            [&] {
                page = fetch(url);
                return page.status != 0 || server.state() == QProcess::NotRunning;
            },
            15000);
        QVERIFY2(up && page.status == 200, output.constData());
        QVERIFY2(page.body.contains(page_text), page.body.constData());
        // One line per request on its output.
        QTRY_VERIFY_WITH_TIMEOUT(output.contains("GET / 200"), 5000);
    }

    void login_redirects_back_with_token_user_and_role()
    {
        const QString callback = QStringLiteral("http://localhost:55667/callback");
        const Fetched form = fetch(QUrl(_base + QStringLiteral("/login?redirect=") + callback));
        QCOMPARE(form.status, 200);
        QVERIFY(form.body.contains("name=\"user\""));
        QVERIFY(form.body.contains("name=\"role\""));
        QVERIFY(form.body.contains(QByteArray("value=\"" + callback.toUtf8() + "\"")));

        // What the browser sends when the form is submitted.
        const Fetched done =
            fetch(QUrl(_base + QStringLiteral("/login/complete?redirect=http%3A%2F%2Flocalhost%3A55667"
                                              "%2Fcallback&user=Ay%C5%9Fe+Kaya&role=Dev%26Ops")));
        QCOMPARE(done.status, 302);
        QVERIFY2(done.location.startsWith("http://localhost:55667/callback?token="),
                 done.location.constData());
        const QUrlQuery query(QUrl::fromEncoded(done.location));
        QCOMPARE(query.queryItemValue(QStringLiteral("token")).size(), 64);
        QCOMPARE(query.queryItemValue(QStringLiteral("user"), QUrl::FullyDecoded),
                 QStringLiteral("Ayşe Kaya"));
        QCOMPARE(query.queryItemValue(QStringLiteral("role"), QUrl::FullyDecoded), QStringLiteral("Dev&Ops"));
        QVERIFY(done.location.contains("user=Ay%C5%9Fe%20Kaya"));

        const Fetched again = fetch(QUrl::fromEncoded(
            (_base + QStringLiteral("/login/complete?redirect=http://localhost:55667/callback&user=A&role=B"))
                .toUtf8()));
        QVERIFY(QUrlQuery(QUrl::fromEncoded(again.location)).queryItemValue(QStringLiteral("token")) !=
                query.queryItemValue(QStringLiteral("token")));
    }

    void login_refuses_foreign_redirects_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("form, other host") << QStringLiteral("/login?redirect=http://example.com/callback");
        QTest::newRow("form, no redirect") << QStringLiteral("/login");
        QTest::newRow("submit, other host")
            << QStringLiteral("/login/complete?redirect=https%3A%2F%2Fexample.com%2Fcb&user=A&role=B");
        QTest::newRow("submit, lookalike host") << QStringLiteral(
            "/login/complete?redirect=http%3A%2F%2Flocalhost.example.com%2Fcb&user=A&role=B");
        QTest::newRow("submit, no name")
            << QStringLiteral("/login/complete?redirect=http%3A%2F%2Flocalhost%2Fcb&role=B");
    }

    void login_refuses_foreign_redirects()
    {
        QFETCH(QString, path);
        const Fetched answer = fetch(QUrl::fromEncoded((_base + path).toUtf8()));
        QCOMPARE(answer.status, 400);
        QVERIFY(answer.location.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestDemoPortal)
#include "test_demo_portal.moc"
