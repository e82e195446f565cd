#include "core/deployment_injector.h"
#include "core/language_manager.h"
#include "core/records.h"
#include "core/runner_manager.h"
#include "core/settings_manager.h"
#include "core/tcp_port.h"
#include "support/files.h"
#include "support/live_processes.h"
#include "support/held_port.h"
#include "support/port_probe.h"
#include "support/service_fixture.h"
#include "support/temp_workdir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QScopeGuard>
#include <QTest>

#include <csignal>
#include <unistd.h>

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
    const QString folder =
        deploy_service(QDir::current().absoluteFilePath(name),
                       {.name = name, .runtime = QStringLiteral("python"), .port = port, .command = command});
    if (restart && !folder.isEmpty())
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

// The process ids a service reported with its "worker <pid>" lines.
QList<qint64> workers(const QString &path)
{
    QList<qint64> pids;
    const QRegularExpression line(QStringLiteral("worker (\\d+)\n"));
    for (auto it = line.globalMatch(runner().get_logs(path).join(QString())); it.hasNext();)
        pids << it.next().captured(1).toLongLong();
    return pids;
}

// True while `pid` runs (a zombie has ended).
bool is_alive(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close > 0 && close + 2 < line.size() && line.at(close + 2) != 'Z' && line.at(close + 2) != 'X';
}

// Ends whatever of `pids` still runs, so that a failed check leaves no process behind.
void kill_all(const QList<qint64> &pids)
{
    for (const qint64 pid : pids) {
        if (is_alive(pid))
            ::kill(pid_t(pid), SIGKILL);
    }
}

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
        QVERIFY(start_until_logged(path, QStringLiteral("ready")));
        runner().stop_service(path);
        QVERIFY(!runner().is_running(path));
        QCOMPARE(read_text(target), written);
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
        QVERIFY(start_until_logged(path, QStringLiteral("listening")));
        QTRY_VERIFY_WITH_TIMEOUT(live_processes_in(path).size() >= 20, 10000);
        runner().stop_service(path);
        // What the stop killed may still be on its way out when its wait is over: on a loaded machine
        // hundreds of killed sleepers take a while to be scheduled and exit. Whatever the stop never
        // reached stays, and fails this.
        QTRY_COMPARE_WITH_TIMEOUT(live_processes_in(path), QList<qint64>(), 10000);
        QVERIFY(!tcp_port::is_taken(port));
    }

    // A supervisor at the root of the service, which starts its worker again whenever it ends, is asked
    // too, at once with its worker: its clean-up runs, and nothing is left.
    void gentle_stop_asks_a_supervisor_root_data()
    {
        QTest::addColumn<QString>("option");
        QTest::newRow("worker ended by its supervisor alone") << "--stubborn";
        QTest::newRow("worker ends when asked") << "";
    }
    void gentle_stop_asks_a_supervisor_root()
    {
        QFETCH(QString, option);
        TempWorkdir work;
        const QString marker = work.path(QStringLiteral("cleaned.txt"));
        const QString path =
            deploy(QStringLiteral("supervisor"),
                   QStringLiteral("exec ") +
                       script(QStringLiteral("supervisor_cleanup.py %1 %2")).arg(marker, option),
                   unused_port());
        auto reap = qScopeGuard([&] { kill_all(live_processes_in(path)); });
        runner().start_service(path);
        QTRY_VERIFY_WITH_TIMEOUT(!workers(path).isEmpty(), 10000);
        runner().stop_service(path);
        QVERIFY(!runner().is_running(path));
        QVERIFY2(QFileInfo::exists(marker), "the supervisor's clean-up did not run");
        QCOMPARE(read_file(marker), QByteArray("cleaned up\n"));
        for (const qint64 pid : workers(path))
            QVERIFY2(!is_alive(pid), qPrintable(QStringLiteral("worker %1 is still there").arg(pid)));
        QCOMPARE(live_processes_in(path), QList<qint64>());
    }

    // A root that ends at once when asked leaves a detached member that ignores the request: the force
    // step still ends it, though the root no longer adopts it.
    void gentle_stop_ends_what_the_root_left()
    {
        TempWorkdir work;
        const int port = unused_port();
        const QString path = deploy(QStringLiteral("left"),
                                    QStringLiteral("setsid python3 -c 'import signal, time; "
                                                   "signal.signal(signal.SIGTERM, signal.SIG_IGN); "
                                                   "print(\"ignoring\", flush=True); time.sleep(600)' & "
                                                   "echo \"worker $!\"; exec python3 %1/listener.py %2")
                                        .arg(FIXTURES)
                                        .arg(port),
                                    port);
        auto reap = qScopeGuard([&] { kill_all(workers(path)); });
        SettingsManager::get().set_setting(RunnerManager::STOP_GRACE_SETTING, 300);
        QVERIFY(start_until_logged(path, QStringLiteral("listening")));
        QTRY_VERIFY_WITH_TIMEOUT(logged(path, QStringLiteral("ignoring")), 10000);
        QCOMPARE(workers(path).size(), 1);
        runner().stop_service(path);
        QVERIFY(!is_alive(workers(path).constFirst()));
        QCOMPARE(live_processes_in(path), QList<qint64>());
    }

    // A program of the user's that held the port before the service started is no part of the
    // service: the stop leaves it running and the console names it, in the interface language.
    void stop_spares_a_stranger_on_the_port_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("line"); // %1: the port, %2: the holder's process id
        QTest::newRow("en") << "en"
                            << "System: Port %1 is still in use by python3 (PID %2), which is not part of "
                               "the service: it was left running.";
        QTest::newRow("tr") << "tr"
                            << "System: %1 portunu hâlâ python3 (PID %2) kullanıyor; servisin parçası "
                               "olmadığı için kapatılmadı.";
    }
    void stop_spares_a_stranger_on_the_port()
    {
        QFETCH(QString, language);
        QFETCH(QString, line);
        LanguageManager::get().load_language(language);
        auto back = qScopeGuard([] { LanguageManager::get().load_language(QStringLiteral("tr")); });
        TempWorkdir work;
        const int port = unused_port();
        HeldPort stranger(QStringLiteral("0.0.0.0"), port);
        QVERIFY2(stranger.is_valid(), qPrintable(stranger.error()));
        const QString path = deploy(QStringLiteral("late"), QStringLiteral("sleep 600"), port);
        runner().start_service(path);
        const QString holder = QStringLiteral("python3 (PID %1)").arg(stranger.pid());
        QVERIFY(
            logged(path, QStringLiteral("System: Port %1 is already in use by %2.").arg(port).arg(holder)));

        runner().stop_service(path);
        QVERIFY(!runner().is_running(path));
        QVERIFY(stranger.is_running());
        QVERIFY(is_alive(stranger.pid()));
        QVERIFY(tcp_port::is_taken(port));
        QCOMPARE(runner().get_logs(path).constLast(), line.arg(port).arg(stranger.pid()));
        QCOMPARE(live_processes_in(path), QList<qint64>());
    }

    // A service whose main process ends on its own takes the rest of its tree along: a forked worker
    // that kept the listening socket is ended before the service is restarted or reported stopped.
    void root_end_ends_the_rest_of_the_tree_data()
    {
        QTest::addColumn<bool>("restart");
        QTest::newRow("restart on crash") << true;
        QTest::newRow("no restart") << false;
    }
    void root_end_ends_the_rest_of_the_tree()
    {
        QFETCH(bool, restart);
        TempWorkdir work;
        const QString marker = work.path(QStringLiteral("crashed"));
        const int port = unused_port();
        const QString path =
            deploy(QStringLiteral("forking"),
                   script(QStringLiteral("forking_crash.py %1 %2")).arg(marker).arg(port), port, restart);
        auto reap = qScopeGuard([&] { kill_all(workers(path)); });
        runner().start_service(path);
        QTRY_VERIFY_WITH_TIMEOUT(logged(path, QStringLiteral("System: Process terminated.")), 10000);
        QCOMPARE(workers(path).size(), 1);
        const qint64 worker = workers(path).constFirst();
        if (restart) {
            QTRY_VERIFY_WITH_TIMEOUT(logged(path, QStringLiteral("up\n")), 10000);
            QVERIFY(runner().is_running(path));
            QCOMPARE(count_entries(path, QStringLiteral("System: Starting service on Port")), 2);
            QVERIFY(!logged(path, QStringLiteral("Address already in use")));
        } else {
            // The end of the tree comes before the report: it is gone by now.
            QVERIFY(!runner().is_running(path));
            QVERIFY(!tcp_port::is_taken(port));
        }
        QVERIFY2(!is_alive(worker), qPrintable(QStringLiteral("worker %1 is still there").arg(worker)));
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
        HeldPort stranger(QStringLiteral("0.0.0.0"), blocked_port);
        QVERIFY2(stranger.is_valid(), qPrintable(stranger.error()));
        runner().restore_services();
        QCOMPARE(runner().is_running(first), setting);
        QCOMPARE(runner().is_running(second), setting);
        QVERIFY(!runner().is_running(blocked));
        QVERIFY(!runner().is_running(idle));
        const QString why =
            QStringLiteral("System: Not started again after the restart: port %1 is in use by "
                           "python3 (PID %2).")
                .arg(blocked_port)
                .arg(stranger.pid());
        QCOMPARE(logged(blocked, why), setting);
        // Once only: the list is used up, an empty list is stored.
        QCOMPARE(SettingsManager::get().get_setting(RunnerManager::RUNNING_AT_QUIT_SETTING),
                 QVariant(QString()));
    }

    // A quit with no service running stores an empty list as an empty value, never "@Invalid()" (what
    // QSettings makes of an empty list, and what earlier versions wrote): both read as no service.
    void nothing_running_at_quit_is_an_empty_list()
    {
        TempWorkdir work;
        const QString idle = deploy(QStringLiteral("idle"), QStringLiteral("sleep 600"), unused_port());
        SettingsManager::get().set_setting(RunnerManager::RESTORE_SETTING, true);
        const auto stored = [] { return read_text(SettingsManager::get().file_name()); };
        const QString key = RunnerManager::RUNNING_AT_QUIT_SETTING + QLatin1Char('=');

        // The value of an earlier version.
        SettingsManager::get().set_setting(RunnerManager::RUNNING_AT_QUIT_SETTING, QStringList());
        QVERIFY(stored().contains(key + QStringLiteral("@Invalid()")));
        runner().restore_services();
        QVERIFY(!runner().has_active_services());

        runner().cleanup(); // a quit with nothing running
        const QStringList lines = stored().split(QLatin1Char('\n'));
        QVERIFY2(lines.contains(key), qPrintable(stored()));
        QVERIFY(!stored().contains(QStringLiteral("@Invalid()")));
        runner().restore_services();
        QVERIFY(!runner().has_active_services());
        QVERIFY(!runner().is_running(idle));
        QVERIFY(!stored().contains(QStringLiteral("@Invalid()")));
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
        HeldPort stranger(QStringLiteral("0.0.0.0"), port);
        QVERIFY2(stranger.is_valid(), qPrintable(stranger.error()));
        QCOMPARE(runner().port_holder_text(QString::number(port)),
                 QStringLiteral("python3 (PID %1)").arg(stranger.pid()));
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
        QVERIFY(start_until_logged(server, QStringLiteral("listening")));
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
