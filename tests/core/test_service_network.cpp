/*
 * Starts real PHP and Python services through the runner and checks the address each one binds or
 * is told to bind. Every test builds its deployment with make_deployment, which records the folder
 * so that cleanup can stop it after the test. The PHP test reads the kernel's socket table, the
 * Python test reads the service's log, and the last test starts nothing and checks the stored
 * manifest. All of them share one working directory created in initTestCase, so each deployment
 * needs a name of its own.
 */
#include "core/deployment_injector.h"
#include "core/halvex_error.h"
#include "core/records.h"
#include "core/runner_manager.h"
#include "core/settings_manager.h"
#include "support/files.h"
#include "support/port_probe.h"
#include "support/service_fixture.h"
#include "support/temp_workdir.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <optional>

// Where a service listens: loopback unless its deployment is made reachable from the network, for
// real PHP and Python services under the real runner.

namespace {

RunnerManager *runner()
{
    return &RunnerManager::get();
}

// The local addresses (as /proc/net/tcp writes them, "0100007F" for 127.0.0.1) of the IPv4 sockets
// listening on `port`.
QStringList listening_addresses(int port)
{
    QStringList addresses;
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return addresses;
    // The table writes ports as four upper-case hex digits, padded with zeros: 8123 becomes "1FBB"
    // and 80 becomes "0050".
    const QString wanted = QStringLiteral("%1").arg(port, 4, 16, QLatin1Char('0')).toUpper();
    // The first line holds the column titles.
    table.readLine();
    while (!table.atEnd()) {
        const QStringList fields =
            QString::fromLatin1(table.readLine()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Field 3 is the socket state and 0A means listening, so accepted connections on the same
        // port are not counted.
        if (fields.size() < 4 || fields.at(3) != QLatin1String("0A"))
            continue;
        // Field 1 joins address and port, as in "0100007F:1FBB".
        const QStringList local = fields.at(1).split(QLatin1Char(':'));
        if (local.size() == 2 && local.at(1) == wanted)
            addresses << local.at(0);
    }
    return addresses;
}

QString manifest_command(const QString &folder)
{
    // Read from disk on each call, so a check sees what the last change stored.
    return record_text(read_json(QDir(folder).filePath(QStringLiteral("manifest.json"))), "command");
}

} // namespace

class TestServiceNetwork : public QObject {
    Q_OBJECT

private slots:
    // Qt Test finds these by name: initTestCase runs once before the tests, cleanup after each
    // test and each data row, even a failed one.
    void initTestCase();
    void cleanup();
    void php_listens_data();
    void php_listens();
    void services_get_their_host();
    void flag_is_stored_and_named_in_the_manifest();

private:
    // A registered deployment `name` whose manifest runs `command` on `port`.
    QString make_deployment(const QString &name, const QString &runtime, int port, const QString &command);

    // Optional so that the directory is made in initTestCase rather than when the test object is
    // constructed.
    std::optional<TempWorkdir> _work;
    // Deployments of the current test or row, emptied by cleanup.
    QStringList _paths;
};

void TestServiceNetwork::initTestCase()
{
    qputenv("PATH", "/usr/bin:" + qgetenv("PATH"));
    // With no grace, stops go by force and cleanup does not wait for services to finish.
    SettingsManager::get().set_setting(RunnerManager::STOP_GRACE_SETTING, 0);
    _work.emplace();
    QVERIFY(_work->is_valid());
}

void TestServiceNetwork::cleanup()
{
    for (const QString &path : std::as_const(_paths))
        runner()->stop_service(path);
    _paths.clear();
}

// Returns an empty string on failure, which callers must check, because a QVERIFY in here would
// only leave this helper and not the test.
QString TestServiceNetwork::make_deployment(const QString &name, const QString &runtime, int port,
                                            const QString &command)
{
    const QString path = _work->path(name);
    if (!write_file(QDir(path).filePath(QStringLiteral("index.php")), "<?php echo 'up';") ||
        deploy_service(path, {.name = name, .runtime = runtime, .port = port, .command = command}).isEmpty())
        return {};
    _paths << path;
    return path;
}

void TestServiceNetwork::php_listens_data()
{
    QTest::addColumn<QString>("stored_host");
    QTest::addColumn<bool>("reachable");
    QTest::addColumn<QString>("expected");

    QTest::newRow("new deployment") << QStringLiteral("127.0.0.1") << false << QStringLiteral("0100007F");
    // Deployments made before the switch existed keep their stored command text.
    QTest::newRow("stored any address") << QStringLiteral("0.0.0.0") << false << QStringLiteral("0100007F");
    // Stored host and flag disagree in this row and the one before, which shows that the flag
    // decides and not the stored text.
    QTest::newRow("reachable") << QStringLiteral("127.0.0.1") << true << QStringLiteral("00000000");
}

void TestServiceNetwork::php_listens()
{
    QFETCH(QString, stored_host);
    QFETCH(bool, reachable);
    QFETCH(QString, expected);

    const int port = unused_port();
    const QString path =
        make_deployment(QStringLiteral("php-%1").arg(QTest::currentDataTag()).replace(u' ', u'-'),
                        QStringLiteral("PHP Native"), port,
                        QStringLiteral("php -S %1:%2 -t \".\"").arg(stored_host).arg(port));
    QVERIFY(!path.isEmpty());
    if (reachable)
        DeploymentInjector::set_reachable_from_network(path, true);

    runner()->start_service(path);
    QTRY_VERIFY_WITH_TIMEOUT(!listening_addresses(port).isEmpty(), 15000);
    // Comparing the whole list also fails when the service listens on a second IPv4 address.
    QCOMPARE(listening_addresses(port), QStringList{expected});
    QVERIFY(accepts(port));
}

void TestServiceNetwork::services_get_their_host()
{
    const int port = unused_port();
    const QString path = make_deployment(
        QStringLiteral("python-host"), QStringLiteral("Python Script"), port,
        QStringLiteral("python -c \"import os, time; print('HOST=' + os.environ.get('HOST', '-'), "
                       "flush=True); time.sleep(60)\""));
    QVERIFY(!path.isEmpty());
    // Output can arrive split over several log entries, so they are joined before searching.
    const auto joined = [path] { return runner()->get_logs(path).join(QString()); };

    runner()->start_service(path);
    QTRY_VERIFY_WITH_TIMEOUT(joined().contains(QStringLiteral("HOST=127.0.0.1")), 15000);
    runner()->stop_service(path);

    DeploymentInjector::set_reachable_from_network(path, true);
    runner()->start_service(path);
    QTRY_VERIFY_WITH_TIMEOUT(joined().contains(QStringLiteral("HOST=0.0.0.0")), 15000);
}

void TestServiceNetwork::flag_is_stored_and_named_in_the_manifest()
{
    // A fixed port will do here, as the service is never started.
    const QString path = make_deployment(QStringLiteral("flag"), QStringLiteral("PHP Native"), 8123,
                                         QStringLiteral("php -S 127.0.0.1:8123 -t \"./public\""));
    QVERIFY(!path.isEmpty());
    QVERIFY(!DeploymentInjector::reachable_from_network(path));
    QCOMPARE(DeploymentInjector::listen_host(path), QStringLiteral("127.0.0.1"));

    DeploymentInjector::set_reachable_from_network(path, true);
    QVERIFY(DeploymentInjector::reachable_from_network(path));
    QCOMPARE(manifest_command(path), QStringLiteral("php -S 0.0.0.0:8123 -t \"./public\""));
    // A port change afterwards rewrites the port in either form.
    DeploymentInjector::update_deployment(path, QStringLiteral("8124"), QString());
    // The host chosen by the flag has to survive the port change.
    QCOMPARE(manifest_command(path), QStringLiteral("php -S 0.0.0.0:8124 -t \"./public\""));

    DeploymentInjector::set_reachable_from_network(path, false);
    QVERIFY(!DeploymentInjector::reachable_from_network(path));
    QCOMPARE(manifest_command(path), QStringLiteral("php -S 127.0.0.1:8124 -t \"./public\""));

    // A folder that was never deployed must raise an error instead of being ignored.
    QVERIFY_THROWS_EXCEPTION(HalvexError, DeploymentInjector::set_reachable_from_network(
                                              _work->path(QStringLiteral("nothing here")), true));
}

QTEST_GUILESS_MAIN(TestServiceNetwork)
#include "test_service_network.moc"
