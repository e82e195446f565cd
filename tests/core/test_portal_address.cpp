/*
 * Sets the override variables in this process's own environment, asks portal_address for the
 * addresses, and compares both the address and the text printed on standard output. A row sets its
 * value right before the call, so the tests hold only if the variables are read again at each
 * call. The expected fallbacks come from build_config, so no built-in address is repeated here.
 */
#include "core/build_config.h"
#include "core/portal_address.h"
#include "support/stdout_capture.h"

#include <QTest>

// The development overrides of the portal address and of the sibling product's address: https
// anywhere, http only on this machine.
class TestPortalAddress : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this after each row of a table, not just after each function, so a value set
    // for one row cannot decide the result of the next.
    void cleanup()
    {
        qunsetenv("HALVEX_PORTAL_URL");
        qunsetenv("HALVEX_SIBLING_URL");
    }

    void override_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("accepted");

        QTest::newRow("https") << QStringLiteral("https://portal.example") << true;
        QTest::newRow("loopback http") << QStringLiteral("http://127.0.0.1:8765") << true;
        QTest::newRow("loopback http, other address") << QStringLiteral("http://127.0.0.2:8765/") << true;
        QTest::newRow("localhost") << QStringLiteral("http://localhost:8765") << true;
        QTest::newRow("localhost, capitals") << QStringLiteral("HTTP://LocalHost:8765") << true;
        QTest::newRow("IPv6 loopback") << QStringLiteral("http://[::1]:8765") << true;

        QTest::newRow("http elsewhere") << QStringLiteral("http://evil.example") << false;
        // What stands before the @ is user information: the host of this address is the name after
        // it, although the text begins like a local one.
        QTest::newRow("localhost as user name") << QStringLiteral("http://localhost@evil.example") << false;
        // With no scheme in front, QUrl reads the whole text as a relative path, which has neither
        // scheme nor host.
        QTest::newRow("localhost as user name, no scheme")
            << QStringLiteral("localhost@evil.example") << false;
        QTest::newRow("loopback as a name prefix")
            << QStringLiteral("http://127.0.0.1.evil.example") << false;
        QTest::newRow("localhost as a name prefix")
            << QStringLiteral("http://localhost.evil.example") << false;
        QTest::newRow("ftp on loopback") << QStringLiteral("ftp://127.0.0.1/") << false;
        QTest::newRow("ftp elsewhere") << QStringLiteral("ftp://evil.example/") << false;
        QTest::newRow("file") << QStringLiteral("file:///etc/passwd") << false;
        QTest::newRow("any address") << QStringLiteral("http://0.0.0.0:8765") << false;
        QTest::newRow("no host") << QStringLiteral("http://:8765") << false;
    }

    void override()
    {
        QFETCH(QString, address);
        QFETCH(bool, accepted);

        // The rule is asked directly first, so a failure here is told apart from one in reading
        // the variable.
        QCOMPARE(portal_address::is_acceptable(QUrl(address)), accepted);

        qputenv("HALVEX_PORTAL_URL", address.toUtf8());
        StdoutCapture capture;
        const QUrl used = portal_address::base_url();
        // The capture ends before the comparisons, because Qt Test writes its own failure reports
        // to standard output too.
        const QString printed = capture.finish();
        if (accepted) {
            QCOMPARE(used, QUrl(address));
            QCOMPARE(printed, QString());
        } else {
            // Refused: the built-in portal, and a word on the console.
            QCOMPARE(used, QUrl(QString::fromUtf8(build_config::portal_url)));
            QCOMPARE(printed, QStringLiteral("[System] Ignoring HALVEX_PORTAL_URL: only https or loopback "
                                             "http addresses are accepted\n"));
        }
    }

    // The sibling product's address follows the same rule, on its own variable.
    void sibling_override_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("expected");
        const QString built_in = QString::fromUtf8(build_config::sibling_url);
        QTest::newRow("unset") << QByteArray() << built_in;
        QTest::newRow("https") << QByteArray("https://vorsa.example/x") << "https://vorsa.example/x";
        QTest::newRow("loopback http") << QByteArray("http://127.0.0.1:8765/v") << "http://127.0.0.1:8765/v";
        QTest::newRow("http elsewhere") << QByteArray("http://evil.example") << built_in;
        QTest::newRow("file") << QByteArray("file:///etc/passwd") << built_in;
    }

    void sibling_override()
    {
        QFETCH(QByteArray, value);
        QFETCH(QString, expected);
        // Both variables are cleared before the row as well, since the environment the test
        // program was started with may hold them.
        qunsetenv("HALVEX_PORTAL_URL");
        qunsetenv("HALVEX_SIBLING_URL");
        if (!value.isEmpty())
            qputenv("HALVEX_SIBLING_URL", value);
        StdoutCapture capture;
        const QUrl used = portal_address::sibling_url();
        const QUrl portal = portal_address::base_url(); // untouched by the other variable
        const QString printed = capture.finish();
        QCOMPARE(used.toString(), expected);
        QCOMPARE(portal, QUrl(QString::fromUtf8(build_config::portal_url)));
        // Refused means that a value was set and the built-in address is still expected; the row
        // "unset" expects that address too, but with no message.
        const bool refused = !value.isEmpty() && expected == QString::fromUtf8(build_config::sibling_url);
        QCOMPARE(printed.contains(QStringLiteral("[System] Ignoring HALVEX_SIBLING_URL")), refused);
    }
};

QTEST_GUILESS_MAIN(TestPortalAddress)
#include "test_portal_address.moc"
