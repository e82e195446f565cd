#include "core/deployment_injector.h"
#include "core/records.h"
#include "core/runner_manager.h"
#include "core/settings_manager.h"
#include "support/live_processes.h"
#include "support/port_probe.h"
#include "support/temp_workdir.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QScopeGuard>
#include <QTest>

#include <csignal>

// Services that look after themselves, with real processes: restart on crash and its limit, a stop
// that lets the service finish, the services of the last run started again, who holds a port.

namespace {

const QString FIXTURES = QStringLiteral(HALVEX_SOURCE_DIR "/tests/fixtures/recovery");

RunnerManager &runner()
{
    return RunnerManager::get();
}

// A deployment folder `name` under the working directory with a manifest that runs `command` with
// `port`, listed in the registry; `restart` sets its restart on crash.
QString deploy(const QString &name, const QString &command, int port, std::optional<bool> restart = {})
{
    const QString folder = QDir::current().absoluteFilePath(name);
    QDir().mkpath(folder);
    const ServiceManifest manifest = {{"name", to_utf8(name)},
                                      {"runtime", "python"},
                                      {"port", std::to_string(port)},
                                      {"doc_root", "/"},
                                      {"command", to_utf8(command)}};
    QFile file(QDir(folder).filePath(QStringLiteral("manifest.json")));
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(QByteArray::fromStdString(manifest.dump(4)));
    file.close();
    DeploymentRecord record = {
        {"name", to_utf8(name)}, {"path", to_utf8(folder)}, {"port", std::to_string(port)}};
    DeploymentInjector::register_deployment(record);
    if (restart)
        DeploymentInjector::set_restart_on_crash(folder, *restart);
    return folder;
}

QString script(const QString &name)
{
    return QStringLiteral("python3 ") + FIXTURES + QLatin1Char('/') + name;
}

int count_entries(const QString &path, const QString &text)
{
    int count = 0;
    for (const QString &entry : runner().get_logs(path))
        count += entry.contains(text) ? 1 : 0;
    return count;
}

bool logged(const QString &path, const QString &text)
{
    return count_entries(path, text) > 0;
}

// A listener of another program on `port`, ended and reaped with the fixture.
struct Listener {
    QProcess process;
    explicit Listener(int port)
    {
        process.start(QStringLiteral("python3"),
                      {FIXTURES + QStringLiteral("/listener.py"), QString::number(port)});
    }
    bool ready() { return process.waitForReadyRead(10000) && process.readAll().contains("listening"); }
    ~Listener()
    {
        process.kill();
        process.waitForFinished(5000);
    }
};

} // namespace

class TestRunnerRecovery : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { qputenv("PATH", "/usr/bin:" + qgetenv("PATH")); }
    void init()
    {
        runner().set_restart_backoff_ms(20);
        SettingsManager::get().set_setting(RunnerManager::STOP_GRACE_SETTING,
                                           RunnerManager::DEFAULT_STOP_GRACE_MS);
    }
    void cleanup()
    {
        runner().cleanup();
        SettingsManager::get().set_setting(RunnerManager::RESTORE_SETTING, false);
        SettingsManager::get().set_setting(RunnerManager::RUNNING_AT_QUIT_SETTING, QStringList());
    }

    // Crashing again and again: restarted after each crash until the fifth within the minute.
    void crash_loop_gives_up()
    {
        TempWorkdir work;
        const QString path = deploy(QStringLiteral("crasher"), QStringLiteral("exit 3"), unused_port(), true);
        QSignalSpy given_up(&runner(), &RunnerManager::restart_given_up);
        runner().start_service(path);
        QVERIFY(given_up.wait(20000));
        QCOMPARE(given_up.count(), 1);
        QCOMPARE(given_up.at(0).at(0).toString(), path);
        QCOMPARE(count_entries(path, QStringLiteral("System: Service crashed (exit code 3); restarting in")),
                 RunnerManager::CRASH_LIMIT - 1);
        QCOMPARE(count_entries(path, QStringLiteral("System: Starting service on Port")),
                 RunnerManager::CRASH_LIMIT);
        QVERIFY(logged(
            path, QStringLiteral("System: Restart on crash gave up after 5 crashes within 60 seconds.")));
        // The back-off doubles: 20 ms, 40 ms, 80 ms, 160 ms.
        QVERIFY(logged(path, QStringLiteral("restarting in 0.02 s...")));
        QVERIFY(logged(path, QStringLiteral("restarting in 0.16 s...")));
        QVERIFY(!runner().is_running(path));
    }

    // A service that crashes once comes back and stays; without the record member nothing restarts.
    void crash_once_restarts_only_when_asked_data()
    {
        QTest::addColumn<std::optional<bool>>("restart");
        QTest::newRow("on") << std::optional<bool>(true);
        QTest::newRow("off") << std::optional<bool>(false);
        QTest::newRow("record without the member") << std::optional<bool>();
    }
    void crash_once_restarts_only_when_asked()
    {
        QFETCH(std::optional<bool>, restart);
        TempWorkdir work;
        const QString marker = work.path(QStringLiteral("crashed"));
        const QString path = deploy(QStringLiteral("once"), script(QStringLiteral("crash_once.py ")) + marker,
                                    unused_port(), restart);
        QCOMPARE(DeploymentInjector::restart_on_crash(path), restart.value_or(false));
        runner().start_service(path);
        QTRY_VERIFY_WITH_TIMEOUT(logged(path, QStringLiteral("System: Process terminated.")), 10000);
        if (restart.value_or(false)) {
            QTRY_VERIFY_WITH_TIMEOUT(logged(path, QStringLiteral("up\n")), 10000);
            QVERIFY(runner().is_running(path));
        } else {
            // The decision is taken when the finish arrives, so it is in the log by now.
            QVERIFY(!logged(path, QStringLiteral("restarting")));
            QVERIFY(!runner().is_running(path));
        }
    }

    // A stop by the user, a service ending well, and the clean-up at quit never restart.
    void stops_are_no_crashes()
    {
        TempWorkdir work;
        const QString sleeper =
            deploy(QStringLiteral("sleeper"), QStringLiteral("sleep 600"), unused_port(), true);
        const QString done = deploy(QStringLiteral("done"), QStringLiteral("exit 0"), unused_port(), true);
        const QString ignores = deploy(QStringLiteral("ignores"),
                                       QStringLiteral("trap '' TERM; sleep 600 & wait"), unused_port(), true);
        runner().start_service(sleeper);
        runner().start_service(done);
        runner().start_service(ignores);
        QVERIFY(runner().is_running(sleeper));
        QTRY_VERIFY_WITH_TIMEOUT(logged(done, QStringLiteral("System: Process terminated.")), 10000);

        SettingsManager::get().set_setting(RunnerManager::STOP_GRACE_SETTING, 100);
        runner().stop_service(sleeper); // ends by SIGTERM: a signal, but asked for
        runner().stop_service(ignores); // ignores it: killed after the grace
        QVERIFY(!runner().is_running(sleeper));
        QVERIFY(!runner().is_running(ignores));
        runner().start_service(sleeper);
        runner().cleanup();
        for (const QString &path : {sleeper, done, ignores})
            QVERIFY2(!logged(path, QStringLiteral("restarting")), qPrintable(path));
        // Nothing is pending: a later start runs once and stays up.
        runner().start_service(sleeper);
        QVERIFY(runner().is_running(sleeper));
        QCOMPARE(count_entries(sleeper, QStringLiteral("System: Starting service on Port")), 3);
    }

    // The stop asks first: a service that finishes writing when asked is not cut, unless the grace is 0.
    void gentle_stop_lets_the_service_finish_data()
    {
        QTest::addColumn<int>("grace_ms");
        QTest::addColumn<QString>("written");
        QTest::newRow("default grace")
            << RunnerManager::DEFAULT_STOP_GRACE_MS << QStringLiteral("first half\nsecond half\n");
        QTest::newRow("no grace: by force") << 0 << QString();
    }
    void gentle_stop_lets_the_service_finish()
    {
        QFETCH(int, grace_ms);
        QFETCH(QString, written);
        TempWorkdir work;
        const QString target = work.path(QStringLiteral("data.txt"));
        const int port = unused_port();
        const QString path =
            deploy(QStringLiteral("writer"), script(QStringLiteral("graceful.py ")) + target, port);
        SettingsManager::get().set_setting(RunnerManager::STOP_GRACE_SETTING, grace_ms);
        runner().start_service(path);
        QTRY_VERIFY_WITH_TIMEOUT(logged(path, QStringLiteral("ready")), 10000);
        runner().stop_service(path);
        QVERIFY(!runner().is_running(path));
        QFile file(target);
        const QString text = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        QCOMPARE(text, written);
    }

    // A service that keeps detaching sleepers while it is asked to end leaves nothing behind: the
    // root is asked last, so that what its members start stays within reach of the force step.
    void gentle_stop_of_a_storm_leaves_nothing()
    {
        TempWorkdir work;
        const int port = unused_port();
        const QString path = deploy(QStringLiteral("storm"),
                                    QStringLiteral("(while :; do setsid sleep 600 & done) & "
                                                   "exec python3 %1/listener.py %2")
                                        .arg(FIXTURES)
                                        .arg(port),
                                    port);
        // Whatever the stop leaves is ended here too, so that a failure leaves no process behind.
        auto reap = qScopeGuard([&] {
            for (const qint64 pid : live_processes_in(path))
                ::kill(pid_t(pid), SIGKILL);
        });
        runner().start_service(path);
        QTRY_VERIFY_WITH_TIMEOUT(logged(path, QStringLiteral("listening")), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(live_processes_in(path).size() >= 20, 10000);
        runner().stop_service(path);
        QCOMPARE(live_processes_in(path), QList<qint64>());
        QVERIFY(!RunnerManager::is_port_open(port));
    }

    // Two services running at quit come back at the next start; one whose port is taken by then stays
    // stopped and says by what; with the setting off nothing starts.
    void running_at_quit_start_again_data()
    {
        QTest::addColumn<bool>("setting");
        QTest::newRow("on") << true;
        QTest::newRow("off (default)") << false;
    }
    void running_at_quit_start_again()
    {
        QFETCH(bool, setting);
        TempWorkdir work;
        const int blocked_port = unused_port();
        const QString first = deploy(QStringLiteral("first"), QStringLiteral("sleep 600"), unused_port());
        const QString second = deploy(QStringLiteral("second"), QStringLiteral("sleep 600"), unused_port());
        const QString blocked = deploy(QStringLiteral("blocked"), QStringLiteral("sleep 600"), blocked_port);
        const QString idle = deploy(QStringLiteral("idle"), QStringLiteral("sleep 600"), unused_port());
        for (const QString &path : {first, second, blocked})
            runner().start_service(path);
        runner().cleanup(); // the quit
        QVERIFY(!runner().has_active_services());
        QCOMPARE(
            SettingsManager::get().get_setting(RunnerManager::RUNNING_AT_QUIT_SETTING).toStringList().size(),
            3);

        if (setting)
            SettingsManager::get().set_setting(RunnerManager::RESTORE_SETTING, true);
        Listener listener(blocked_port);
        QVERIFY(listener.ready());
        runner().restore_services();
        QCOMPARE(runner().is_running(first), setting);
        QCOMPARE(runner().is_running(second), setting);
        QVERIFY(!runner().is_running(blocked));
        QVERIFY(!runner().is_running(idle));
        const QString why =
            QStringLiteral("System: Not started again after the restart: port %1 is in use by "
                           "python3 (PID %2).")
                .arg(blocked_port)
                .arg(listener.process.processId());
        QCOMPARE(logged(blocked, why), setting);
        // Once only: the list is used up.
        QVERIFY(SettingsManager::get()
                    .get_setting(RunnerManager::RUNNING_AT_QUIT_SETTING)
                    .toStringList()
                    .isEmpty());
    }

    // A port held by another program is named with its id; one held by a service of the runner by the
    // deployment's name; a start on a taken port says by what.
    void port_holder_is_named()
    {
        try {
            port_holder_body();
        } catch (const std::exception &e) {
            QFAIL(e.what());
        }
    }
    void port_holder_body()
    {
        TempWorkdir work;
        const int port = unused_port();
        Listener listener(port);
        QVERIFY(listener.ready());
        QCOMPARE(runner().port_holder_text(QString::number(port)),
                 QStringLiteral("python3 (PID %1)").arg(listener.process.processId()));
        QCOMPARE(runner().port_holder_text(QString::number(unused_port())), QString());

        const int service_port = unused_port();
        const QString server =
            deploy(QStringLiteral("server"), script(QStringLiteral("listener.py %1")).arg(service_port),
                   service_port);
        const QString second = deploy(QStringLiteral("second"), QStringLiteral("sleep 600"), service_port);
        runner().set_deployment_namer([](const QString &path) -> QString {
            return QStringLiteral("Name of ") + QFileInfo(path).fileName();
        });
        auto reset = qScopeGuard([] { runner().set_deployment_namer({}); });
        runner().start_service(server);
        QTRY_VERIFY_WITH_TIMEOUT(logged(server, QStringLiteral("listening")), 10000);
        const QList<RunnerManager::PortHolder> holders = runner().port_holders(QString::number(service_port));
        QCOMPARE(holders.size(), 1);
        QCOMPARE(holders[0].deployment, server);
        const QString text = QStringLiteral("Name of server (PID %1)").arg(holders[0].pid);
        QCOMPARE(runner().port_holder_text(QString::number(service_port)), text);
        runner().start_service(second);
        QVERIFY(logged(
            second, QStringLiteral("System: Port %1 is already in use by %2.").arg(service_port).arg(text)));
    }

    // The figures of a running service; nothing once it stopped.
    void usage_of_a_running_service()
    {
        TempWorkdir work;
        const QString path =
            deploy(QStringLiteral("busy"), QStringLiteral("while :; do :; done"), unused_port());
        runner().start_service(path);
        QTRY_VERIFY_WITH_TIMEOUT(runner().usage(path) && runner().usage(path)->cpu_percent > 10.0, 20000);
        QVERIFY(runner().usage(path)->memory_bytes > 0);
        runner().stop_service(path);
        QVERIFY(!runner().usage(path));
    }
};

QTEST_GUILESS_MAIN(TestRunnerRecovery)
#include "test_runner_recovery.moc"
