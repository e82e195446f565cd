#include "core/build_config.h"
#include "core/portal_address.h"

#include "support/stdout_capture.h"

#include <QTest>

#include <utility>

// The two web addresses of the build, each overridable from the environment under one rule: only an
// https address or an http address on a loopback host is taken.
class TestPortalAddress : public QObject {
    Q_OBJECT

private slots:
    void overrides_data()
    {
        QTest::addColumn<QByteArray>("variable");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("expected");
        const QString portal = QString::fromUtf8(build_config::portal_url);
        const QString sibling = QString::fromUtf8(build_config::sibling_url);
        for (const auto &[variable, built_in] : {std::pair{QByteArray("HALVEX_PORTAL_URL"), portal},
                                                 std::pair{QByteArray("HALVEX_SIBLING_URL"), sibling}}) {
            const char *name = variable.constData();
            QTest::addRow("%s unset", name) << variable << QByteArray() << built_in;
            QTest::addRow("%s https", name)
                << variable << QByteArray("https://example.test/x") << "https://example.test/x";
            QTest::addRow("%s loopback http", name)
                << variable << QByteArray("http://127.0.0.1:8765") << "http://127.0.0.1:8765";
            QTest::addRow("%s localhost http", name)
                << variable << QByteArray("http://localhost:1/v") << "http://localhost:1/v";
            QTest::addRow("%s outside http", name)
                << variable << QByteArray("http://example.test") << built_in;
            QTest::addRow("%s other scheme", name)
                << variable << QByteArray("file:///etc/passwd") << built_in;
        }
    }

    void overrides()
    {
        QFETCH(QByteArray, variable);
        QFETCH(QByteArray, value);
        QFETCH(QString, expected);
        qunsetenv("HALVEX_PORTAL_URL");
        qunsetenv("HALVEX_SIBLING_URL");
        if (!value.isEmpty())
            qputenv(variable.constData(), value);
        const auto address = [&] {
            return variable == "HALVEX_PORTAL_URL" ? portal_address::base_url()
                                                   : portal_address::sibling_url();
        };
        QCOMPARE(address().toString(), expected);
        // The other address keeps its own setting.
        if (variable == "HALVEX_PORTAL_URL")
            QCOMPARE(portal_address::sibling_url().toString(), QString::fromUtf8(build_config::sibling_url));
        else
            QCOMPARE(portal_address::base_url().toString(), QString::fromUtf8(build_config::portal_url));
    }

    void ignored_override_is_reported()
    {
        qputenv("HALVEX_SIBLING_URL", "http://example.test");
        StdoutCapture capture;
        portal_address::sibling_url();
        const QString printed = capture.finish();
        QVERIFY2(printed.contains(QStringLiteral("[System] Ignoring HALVEX_SIBLING_URL")),
                 qPrintable(printed));
    }
};

QTEST_GUILESS_MAIN(TestPortalAddress)
#include "test_portal_address.moc"
