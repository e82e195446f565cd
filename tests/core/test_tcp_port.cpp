#include "core/deployment_injector.h"
#include "core/platform/platform.h"
#include "core/runner_manager.h"
#include "core/tcp_port.h"
#include "support/held_port.h"
#include "support/service_fixture.h"
#include "support/temp_workdir.h"

#include <QDir>
#include <QHostAddress>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTest>

// The one port probe of the deployer and the runner, against real listeners of another program on
// each address family: a port held on IPv6 alone is as busy as one held on IPv4, since a browser
// opening http://localhost:<port> usually tries ::1 first.

namespace {

void holders_table()
{
    QTest::addColumn<QString>("host");
    QTest::newRow("IPv6 loopback") << QStringLiteral("::1");
    QTest::newRow("IPv6 any, IPv6 only") << QStringLiteral("::");
    QTest::newRow("IPv4 loopback") << QStringLiteral("127.0.0.1");
}

bool is_ipv6(const QString &host)
{
    return host.contains(u':');
}

} // namespace

class TestTcpPort : public QObject {
    Q_OBJECT

private slots:
    void held_ports_are_taken_data() { holders_table(); }

    // Busy while held, for the probe and everything that asks it, with the holder named; free once
    // the holder is gone.
    void held_ports_are_taken()
    {
        QFETCH(QString, host);
        if (is_ipv6(host) && !has_ipv6_loopback())
            QSKIP("this machine has no IPv6 loopback");
        TempWorkdir work;
        QVERIFY(work.is_valid());
        HeldPort held(host);
        QVERIFY2(held.is_valid(), qPrintable(held.error()));
        const auto port = static_cast<std::uint16_t>(held.port());
        if (is_ipv6(host)) {
            // The holder leaves IPv4 alone: a listen on 0.0.0.0 still succeeds.
            QTcpServer ipv4;
            QVERIFY(ipv4.listen(QHostAddress(QHostAddress::AnyIPv4), port));
        }

        QVERIFY(tcp_port::is_taken(port));
        QVERIFY(!DeploymentInjector::check_port(QString::number(port)));
        QVERIFY(DeploymentInjector::find_available_port(port) != port);
        const std::vector<platform::PortHolder> holders = platform::port_holders(std::to_string(port));
        QCOMPARE(holders.size(), size_t(1));
        QCOMPARE(holders.front().pid, held.pid());
        QCOMPARE(QString::fromStdString(holders.front().name), QStringLiteral("python3"));

        held.release();
        QVERIFY(!tcp_port::is_taken(port));
        QVERIFY(DeploymentInjector::check_port(QString::number(port)));
        QVERIFY(platform::port_holders(std::to_string(port)).empty());
    }

    void a_start_names_the_holder_data() { holders_table(); }

    // A start on a port another program holds says so in the service's console, naming it.
    void a_start_names_the_holder()
    {
        QFETCH(QString, host);
        if (is_ipv6(host) && !has_ipv6_loopback())
            QSKIP("this machine has no IPv6 loopback");
        TempWorkdir work;
        QVERIFY(work.is_valid());
        HeldPort held(host);
        QVERIFY2(held.is_valid(), qPrintable(held.error()));
        const QString path = deploy_service(QDir::current().absoluteFilePath(QStringLiteral("held")),
                                            {.name = QStringLiteral("held"),
                                             .runtime = QStringLiteral("python"),
                                             .port = held.port(),
                                             .command = QStringLiteral("sleep 600")});
        QVERIFY(!path.isEmpty());
        RunnerManager &runner = RunnerManager::get();
        auto stop = qScopeGuard([&] { runner.stop_service(path); });
        runner.start_service(path);
        const QString line = QStringLiteral("System: Port %1 is already in use by python3 (PID %2).")
                                 .arg(held.port())
                                 .arg(held.pid());
        const QStringList logs = runner.get_logs(path);
        QVERIFY2(logs.contains(line), qPrintable(logs.join(u'\n')));
    }

    void cleanupTestCase() { RunnerManager::get().cleanup(); }
};

QTEST_GUILESS_MAIN(TestTcpPort)
#include "test_tcp_port.moc"
