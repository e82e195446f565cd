#include "core/settings_manager.h"
#include "support/ui/window_states.h"
#include "ui/main_window.h"
#include "ui/single_instance.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

// True once something answers on the per-user socket (without asking it for anything).
bool answering(const QString &name)
{
    QLocalSocket socket;
    socket.connectToServer(name);
    return socket.waitForConnected(200);
}

} // namespace

// One program at a time: real program processes with a private runtime folder, so the socket and its
// lock are this test's own.
class TestSingleInstance : public QObject {
    Q_OBJECT

    QTemporaryDir _runtime;
    QTemporaryDir _work;
    QTemporaryDir _config;

    QProcessEnvironment program_environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), _runtime.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), _config.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return environment;
    }

    // A real program started in the private folders.
    std::unique_ptr<QProcess> start_program() const
    {
        auto program = std::make_unique<QProcess>();
        program->setProcessEnvironment(program_environment());
        program->setWorkingDirectory(_work.path());
        program->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program->start(QStringLiteral(HALVEX_BINARY_DIR "/halvex"), QStringList());
        return program;
    }

    static bool ended(QProcess &process, int timeout_ms)
    {
        return QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, timeout_ms);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(_runtime.isValid() && _work.isValid() && _config.isValid());
        QVERIFY(
            QFile::setPermissions(_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        qputenv("XDG_RUNTIME_DIR", _runtime.path().toUtf8());
        // The programs skip the setup and open their main window.
        QVERIFY(QDir().mkpath(_config.filePath(QStringLiteral("Kormen"))));
        QFile settings(_config.filePath(QStringLiteral("Kormen/") + SettingsManager::application() +
                                        QStringLiteral(".ini")));
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write("[General]\nsetup_complete=true\n");
    }

    // Named after the settings, so a development run and a release build each have their own.
    void socket_is_per_user_and_per_run_mode()
    {
        const QString name = SingleInstance::server_name();
        QCOMPARE(QFileInfo(name).absolutePath(), QFileInfo(_runtime.path()).absoluteFilePath());
        QCOMPARE(QFileInfo(name).fileName(),
                 QStringLiteral("Kormen-") + SettingsManager::application() + QStringLiteral(".socket"));
    }

    void second_start_restores_the_window_and_exits_data()
    {
        QTest::addColumn<bool>("maximised");
        QTest::addColumn<bool>("hidden"); // in the notification area rather than minimised
        QTest::newRow("minimised") << false << false;
        QTest::newRow("maximised, then minimised") << true << false;
        QTest::newRow("in the notification area") << false << true;
    }

    // This test is the running program; the real program is started a second time.
    void second_start_restores_the_window_and_exits()
    {
        QFETCH(bool, maximised);
        QFETCH(bool, hidden);
        SingleInstance running;
        QCOMPARE(running.start(), SingleInstance::Start::first);
        connect(&running, &SingleInstance::activation_requested, this, &bring_program_forward);
        MainWindow window;
        QVERIFY(show_then_put_away(window, maximised, hidden));

        const auto second = start_program();
        QVERIFY2(ended(*second, 30000), "the second start did not end");
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
        QTRY_VERIFY(window.isVisible() && !window.isMinimized());
        QCOMPARE(window.isMaximized(), maximised);
    }

    // Two real programs: the second ends at once and the first goes on; a first one that crashed
    // leaves its lock and socket behind, and the next start runs all the same.
    void real_programs_one_at_a_time()
    {
        const QString name = SingleInstance::server_name();
        const auto first = start_program();
        QVERIFY(first->waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(answering(name), 30000);

        const auto second = start_program();
        QVERIFY2(ended(*second, 30000), "the second start did not end");
        QCOMPARE(second->exitCode(), 0);
        QCOMPARE(first->state(), QProcess::Running);

        // A crash: nothing is cleaned up.
        ::kill(static_cast<pid_t>(first->processId()), SIGKILL);
        QVERIFY(ended(*first, 10000));
        QVERIFY(QFile::exists(name + QStringLiteral(".lock")));

        const auto third = start_program();
        QVERIFY(third->waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(answering(name), 30000);
        QCOMPARE(third->state(), QProcess::Running);
        // It is the running program now: it answers a later start.
        SingleInstance later;
        QCOMPARE(later.start(), SingleInstance::Start::handed_over);

        third->terminate(); // the program quits in order on SIGTERM
        QVERIFY(ended(*third, 30000));
        QCOMPARE(third->exitCode(), 0);
        // Gone in order: the next start is the first again.
        SingleInstance next;
        QCOMPARE(next.start(), SingleInstance::Start::first);
    }
};

QTEST_MAIN(TestSingleInstance)
#include "test_single_instance.moc"
