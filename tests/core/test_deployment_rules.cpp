/*
 * Exercises how a typed port is judged, how folder names and records become display names, and how
 * a target folder is suggested. The port cases are table rows whose placeholders are filled with
 * real port numbers at run time, because those depend on the machine. The other two tests call the
 * rules directly and compare text, while the target test also looks at what the call leaves on
 * disk.
 */
#include "core/deployment_injector.h"
#include "core/deployment_rules.h"
#include "support/temp_workdir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QTcpServer>
#include <QTest>

using deployment_rules::PortState;

// Makes PortState known to Qt's meta-type system, through which addColumn and QFETCH pass the
// expected value.
Q_DECLARE_METATYPE(PortState)

class TestDeploymentRules : public QObject {
    Q_OBJECT

private slots:
    // The port field's states: empty, not digits, free, and busy for a registry record, a listener
    // and numbers that are no port.
    void port_state_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<PortState>("expected");
        QTest::newRow("empty") << QString() << PortState::Empty;
        QTest::newRow("white space only") << QStringLiteral("  \t") << PortState::Empty;
        QTest::newRow("letters") << QStringLiteral("80a") << PortState::NotDigits;
        QTest::newRow("sign") << QStringLiteral("-80") << PortState::NotDigits;
        QTest::newRow("inner space") << QStringLiteral("80 80") << PortState::NotDigits;
        // QChar::isDigit accepts these digits too, so a check built on it would give another
        // result than the NotDigits expected here.
        QTest::newRow("other script digits") << QStringLiteral("٨٠٨٠") << PortState::NotDigits;
        QTest::newRow("free") << QStringLiteral("{free}") << PortState::Free;
        QTest::newRow("free with spaces around") << QStringLiteral(" {free} ") << PortState::Free;
        QTest::newRow("in the registry") << QStringLiteral("{registry}") << PortState::Busy;
        QTest::newRow("listened on") << QStringLiteral("{listened}") << PortState::Busy;
        QTest::newRow("zero") << QStringLiteral("0") << PortState::Busy;
        // Digits alone do not make a port: 70000 exceeds the 16-bit range and counts as Busy, not
        // as NotDigits.
        QTest::newRow("above 65535") << QStringLiteral("70000") << PortState::Busy;
    }

    void port_state()
    {
        QFETCH(QString, text);
        QFETCH(PortState, expected);
        TempWorkdir work;
        QVERIFY(work.is_valid());
        QTcpServer listener;
        // Port 0 lets the system pick a port, and the listener stays open until the method
        // returns, so that port is still taken when the rule is asked.
        QVERIFY(listener.listen(QHostAddress::AnyIPv4, 0));
        const int registry_port = DeploymentInjector::find_available_port(20000);
        QFile registry(QStringLiteral("deployments.json"));
        QVERIFY(registry.open(QIODevice::WriteOnly));
        registry.write(
            QStringLiteral(R"([{"name": "a", "path": "/x", "port": "%1"}])").arg(registry_port).toUtf8());
        // Closing flushes the record to disk before the rule is asked about it.
        registry.close();
        // Starting one past the registry port keeps the two apart: with 20000 in the registry, the
        // search begins at 20001.
        const int free_port = DeploymentInjector::find_available_port(registry_port + 1);
        // Rows without a placeholder pass through unchanged, and " {free} " keeps its outer spaces
        // around the number.
        text.replace(QStringLiteral("{free}"), QString::number(free_port))
            .replace(QStringLiteral("{registry}"), QString::number(registry_port))
            .replace(QStringLiteral("{listened}"), QString::number(listener.serverPort()));
        QCOMPARE(deployment_rules::port_state(text), expected);
    }

    void display_names()
    {
        QCOMPARE(deployment_rules::folder_display_name(QStringLiteral("myTOOL")), QStringLiteral("Mytool"));
        QCOMPARE(deployment_rules::folder_display_name(QStringLiteral("ıSPARTA")), QStringLiteral("Isparta"));
        QCOMPARE(deployment_rules::folder_display_name(QString()), QString());

        const QList<InstalledApp> apps = {
            {{"id", "blog"}, {"folder_name", "blog"}, {"name", "Günlük <b>Blog</b>"}},
            {{"id", "shop-id"}, {"name", "Dükkan"}},
        };
        // One record per case: an app with a folder_name, no app at all, which falls back to the
        // folder name rule, and an app known only by its id.
        const QList<DeploymentRecord> records = {
            {{"name", "blog"}, {"path", "/a"}, {"port", "8000"}},
            {{"name", "gone-APP"}, {"path", "/b"}, {"port", 8001}},
            {{"name", "shop-id"}, {"path", "/c"}},
        };
        const QList<DeploymentRecord> shown = deployment_rules::with_display_names(records, apps);
        QCOMPARE(shown.size(), 3);
        QCOMPARE(record_text(shown[0], "name"), QStringLiteral("Günlük <b>Blog</b>"));
        QCOMPARE(record_text(shown[1], "name"), QStringLiteral("Gone-app"));
        QCOMPARE(record_text(shown[2], "name"), QStringLiteral("Dükkan"));
        QCOMPARE(record_text(shown[1], "path"), QStringLiteral("/b"));
        // Only the name is replaced; a port stored as a number stays a number.
        QCOMPARE(shown[1]["port"].get<int>(), 8001);
    }

    void suggested_target()
    {
        const QString apps = QDir::home().filePath(QStringLiteral("HalvexApps"));
        QDir(apps).removeRecursively();
        QCOMPARE(deployment_rules::suggested_target(QString()), QString());
        QVERIFY(!QFileInfo::exists(apps));
        const QString target = deployment_rules::suggested_target(QStringLiteral("blog"));
        QCOMPARE(target, QDir::fromNativeSeparators(apps) + QStringLiteral("/blog"));
        QVERIFY(!target.contains(u'\\'));
        QVERIFY(QFileInfo(apps).isDir());
        // The suggestion creates the parent folder but not the target itself.
        QVERIFY(!QFileInfo::exists(target));

        // A HalvexApps that cannot be made is no reason to refuse a suggestion.
        QVERIFY(QDir(apps).removeRecursively());
        // A plain file of the same name keeps the folder from being created.
        QFile blocker(apps);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QCOMPARE(deployment_rules::suggested_target(QStringLiteral("x")),
                 QDir::fromNativeSeparators(apps) + QStringLiteral("/x"));
        QVERIFY(QFile::remove(apps));
    }
};

QTEST_GUILESS_MAIN(TestDeploymentRules)
#include "test_deployment_rules.moc"
