#include "core/command_line.h"
#include "core/deployment_injector.h"
#include "core/records.h"
#include "core/runner_manager.h"
#include "core/settings_manager.h"
#include "support/held_port.h"
#include "support/port_probe.h"
#include "support/temp_workdir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTest>

// The port conflict and its holder's text, with real holders on loopback: the one answer that a start,
// the start again after a restart, the deploy dialog and the service cards give about a taken port.

namespace {

RunnerManager &runner()
{
    return RunnerManager::get();
}

// The installed application "app" deployed by the deployer to top/`name` on `port`, started by the
// custom command `command` ({port} filled in).
QString deploy(const TempWorkdir &work, const QString &name, int port, const QString &command)
{
    const QString app = work.systems_root() + QStringLiteral("/app");
    QDir().mkpath(app);
    QFile file(app + QStringLiteral("/index.html"));
    if (!file.open(QIODevice::WriteOnly) || file.write("x") != 1)
        return {};
    file.close();
    const QString site = work.path(name);
    DeploymentInjector::deploy(QStringLiteral("app"), site, command_line::CUSTOM_RUNTIME,
                               QString::number(port), QString());
    DeploymentInjector::set_start_command(site, command_line::CUSTOM_RUNTIME, command);
    return site;
}

bool logged(const QString &path, const QString &entry)
{
    return runner().get_logs(path).contains(entry);
}

} // namespace

class TestPortConflict : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { qputenv("PATH", "/usr/bin:" + qgetenv("PATH")); }
    void cleanup()
    {
        runner().cleanup();
        SettingsManager::get().set_setting(RunnerManager::RESTORE_SETTING, false);
        SettingsManager::get().set_setting(RunnerManager::RUNNING_AT_QUIT_SETTING, QStringList());
    }

    void held_by_another_program_data()
    {
        QTest::addColumn<QString>("host");
        QTest::newRow("IPv4 loopback") << QStringLiteral("127.0.0.1");
        QTest::newRow("IPv6 loopback") << QStringLiteral("::1");
        QTest::newRow("IPv6 any, IPv6 only") << QStringLiteral("::");
    }

    // A port another program holds is a conflict named by that program and its process id, and the
    // start and the start again after a restart tell the console that same holder; once the holder is
    // gone there is no conflict.
    void held_by_another_program()
    {
        QFETCH(QString, host);
        if (host.contains(u':') && !has_ipv6_loopback())
            QSKIP("this machine has no IPv6 loopback");
        TempWorkdir work;
        QVERIFY(work.is_valid());
        HeldPort held(host);
        QVERIFY2(held.is_valid(), qPrintable(held.error()));
        const QString port = QString::number(held.port());

        const std::optional<RunnerManager::PortConflict> conflict = runner().port_conflict(port);
        QVERIFY(conflict);
        QCOMPARE(conflict->holder, QStringLiteral("python3 (PID %1)").arg(held.pid()));

        const QString path =
            deploy(work, QStringLiteral("blocked"), held.port(), QStringLiteral("sleep 600"));
        QVERIFY(!path.isEmpty());
        runner().start_service(path);
        const QString at_start =
            QStringLiteral("System: Port %1 is already in use by %2.").arg(port, conflict->holder);
        QVERIFY2(logged(path, at_start), qPrintable(runner().get_logs(path).join(u'\n')));

        runner().cleanup(); // the quit, with the service running
        SettingsManager::get().set_setting(RunnerManager::RESTORE_SETTING, true);
        runner().restore_services();
        QVERIFY(!runner().is_running(path));
        const QString at_restore =
            QStringLiteral("System: Not started again after the restart: port %1 is in "
                           "use by %2.")
                .arg(port, conflict->holder);
        QVERIFY2(logged(path, at_restore), qPrintable(runner().get_logs(path).join(u'\n')));

        held.release();
        QVERIFY(!runner().port_conflict(port));
    }

    // Only a port number is probed: the text of a held port with anything around it is no port, so no
    // conflict, while leading zeros still name the port.
    void only_port_numbers_conflict_data()
    {
        QTest::addColumn<QString>("pattern"); // {port} is the held port
        QTest::addColumn<int>("offset");      // added to the held port before it is written
        QTest::addColumn<bool>("conflict");
        QTest::newRow("as written") << QStringLiteral("{port}") << 0 << true;
        QTest::newRow("leading zeros") << QStringLiteral("00{port}") << 0 << true;
        QTest::newRow("space before") << QStringLiteral(" {port}") << 0 << false;
        QTest::newRow("space after") << QStringLiteral("{port} ") << 0 << false;
        QTest::newRow("plus sign") << QStringLiteral("+{port}") << 0 << false;
        QTest::newRow("fraction") << QStringLiteral("{port}.0") << 0 << false;
        QTest::newRow("past the range onto the same port") << QStringLiteral("{port}") << 65536 << false;
        QTest::newRow("empty") << QString() << 0 << false;
        QTest::newRow("zero") << QStringLiteral("0") << 0 << false;
    }
    void only_port_numbers_conflict()
    {
        QFETCH(QString, pattern);
        QFETCH(int, offset);
        QFETCH(bool, conflict);
        HeldPort held(QStringLiteral("127.0.0.1"));
        QVERIFY2(held.is_valid(), qPrintable(held.error()));
        const QString text =
            QString(pattern).replace(QStringLiteral("{port}"), QString::number(held.port() + offset));
        const std::optional<RunnerManager::PortConflict> found = runner().port_conflict(text);
        QCOMPARE(found.has_value(), conflict);
        if (conflict)
            QCOMPARE(found->holder, QStringLiteral("python3 (PID %1)").arg(held.pid()));
    }

    // A port held by a service of the runner is named by the deployment: by the name the caller
    // gives, else by the runner's own namer, else by the folder's name.
    void held_by_a_service()
    {
        TempWorkdir work;
        QVERIFY(work.is_valid());
        const int port = unused_port();
        const QString path = deploy(
            work, QStringLiteral("server"), port,
            QStringLiteral("python3 " HALVEX_SOURCE_DIR "/tests/fixtures/recovery/listener.py {port}"));
        QVERIFY(!path.isEmpty());
        auto reset = qScopeGuard([] { runner().set_deployment_namer({}); });
        runner().start_service(path);
        QTRY_VERIFY_WITH_TIMEOUT(!runner().port_holders(QString::number(port)).isEmpty(), 10000);
        const qint64 pid = runner().port_holders(QString::number(port)).constFirst().pid;

        const auto holder = [&](const std::function<QString(const QString &)> &name) {
            const std::optional<RunnerManager::PortConflict> conflict =
                runner().port_conflict(QString::number(port), name);
            return conflict ? conflict->holder : QStringLiteral("no conflict");
        };
        QCOMPARE(holder({}), QStringLiteral("server (PID %1)").arg(pid));
        runner().set_deployment_namer([](const QString &) { return QStringLiteral("Namer's name"); });
        QCOMPARE(holder({}), QStringLiteral("Namer's name (PID %1)").arg(pid));
        QCOMPARE(holder([](const QString &folder) { return QFileInfo(folder).fileName().toUpper(); }),
                 QStringLiteral("SERVER (PID %1)").arg(pid));

        runner().stop_service(path);
        QVERIFY(!runner().port_conflict(QString::number(port)));
    }
};

QTEST_GUILESS_MAIN(TestPortConflict)
#include "test_port_conflict.moc"
