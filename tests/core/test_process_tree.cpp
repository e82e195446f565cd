#include "core/platform/platform.h"

#include "support/live_processes.h"

#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

// The operating-system layer's end of a process tree, on trees that fork faster than they can be
// scanned: whatever the tree started must be gone, not left to init.
class TestProcessTree : public QObject {
    Q_OBJECT

private slots:
    // Four loops detach sleepers as fast as they can while the tree is ended with no time to freeze
    // it first: the members started after the one scan there is time for are reached all the same.
    void a_storm_ended_without_time_to_freeze_leaves_nothing()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QProcess root;
        root.setWorkingDirectory(folder.path());
        root.setChildProcessModifier([] { platform::start_own_process_group(); });
        root.start(QStringLiteral("/bin/sh"),
                   {QStringLiteral("-c"),
                    QStringLiteral("for i in 1 2 3 4; do (while :; do setsid sleep 600 & done) & "
                                   "done; wait")});
        QVERIFY(root.waitForStarted(10000));
        // Whatever the end leaves is ended here too, so that a failure leaves no process behind.
        auto reap = qScopeGuard([&] {
            for (const qint64 pid : live_processes_in(folder.path()))
                ::kill(pid_t(pid), SIGKILL);
        });
        QTRY_VERIFY_WITH_TIMEOUT(live_processes_in(folder.path()).size() >= 200, 20000);

        platform::end_process_tree(root.processId(), 1);
        QVERIFY(root.waitForFinished(10000));
        // What was killed may still be on its way out on a loaded machine; what was never reached
        // sleeps on, and fails this.
        QTRY_COMPARE_WITH_TIMEOUT(live_processes_in(folder.path()), QList<qint64>(), 10000);
    }
};

QTEST_GUILESS_MAIN(TestProcessTree)
#include "test_process_tree.moc"
