#include "core/platform/platform.h"
#include "core/usage_monitor.h"

#include <QMutex>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <chrono>
#include <memory>

// The runner's background sampler on real processes: figures arrive without the caller's thread ever
// reading the system, follow the current process of a service, and go when the service is forgotten.

namespace {

using namespace std::chrono_literals;

// A process tree of its own that sleeps until ended.
struct Sleeper {
    QProcess process;
    Sleeper()
    {
        process.setChildProcessModifier(&platform::start_own_process_group);
        process.start(QStringLiteral("/bin/sleep"), {QStringLiteral("600")});
    }
    ~Sleeper()
    {
        if (process.state() != QProcess::NotRunning)
            platform::end_process_tree(process.processId(), 5000);
        process.waitForFinished(5000);
    }
    qint64 pid() const { return process.processId(); }
};

// The system's reader, counting the calls made on the thread that owns the monitor.
struct CountingReader {
    QMutex mutex;
    int calls = 0;
    int on_caller_thread = 0;
    QThread *caller = QThread::currentThread();

    UsageMonitor::Reader reader()
    {
        return [this](std::int64_t pid) {
            {
                QMutexLocker lock(&mutex);
                ++calls;
                if (QThread::currentThread() == caller)
                    ++on_caller_thread;
            }
            return platform::read_tree_usage(pid);
        };
    }
    int count()
    {
        QMutexLocker lock(&mutex);
        return calls;
    }
};

} // namespace

class TestUsageMonitor : public QObject {
    Q_OBJECT

private slots:
    // A watched service's figures arrive by themselves soon after the start, read on the monitor's
    // thread; looking them up reads nothing.
    void samples_off_the_callers_thread()
    {
        Sleeper sleeper;
        QVERIFY(sleeper.process.waitForStarted(5000));
        CountingReader counting;
        UsageMonitor monitor(counting.reader(), 60s);
        QSignalSpy sampled(&monitor, &UsageMonitor::sampled);
        QVERIFY(!monitor.last(QStringLiteral("svc")));

        monitor.watch(QStringLiteral("svc"), sleeper.pid());
        QVERIFY(sampled.wait(10000));
        const std::optional<ServiceUsage> usage = monitor.last(QStringLiteral("svc"));
        QVERIFY(usage);
        QCOMPARE(usage->processes, 1);
        QVERIFY(usage->memory_bytes > 0);
        QVERIFY(counting.count() >= 1);
        QCOMPARE(counting.on_caller_thread, 0);

        const int calls = counting.count();
        for (int i = 0; i < 100; ++i)
            QVERIFY(monitor.last(QStringLiteral("svc")));
        QCOMPARE(counting.count(), calls);
    }

    // Asked while a sample is under way, the monitor takes one more after it instead of dropping the
    // request or running two at once.
    void asks_during_a_sample_are_kept()
    {
        Sleeper sleeper;
        QVERIFY(sleeper.process.waitForStarted(5000));
        CountingReader counting;
        UsageMonitor monitor(counting.reader(), 60s);
        QSignalSpy sampled(&monitor, &UsageMonitor::sampled);
        monitor.watch(QStringLiteral("svc"), sleeper.pid());
        monitor.sample_now();
        monitor.sample_now();
        monitor.sample_now();
        QTRY_VERIFY_WITH_TIMEOUT(sampled.count() >= 2, 10000);
        QVERIFY(monitor.last(QStringLiteral("svc")));
    }

    // A forgotten service has no figures, also when a sample of it was under way; a service started
    // again is sampled at its new process, never shown with its former one.
    void follows_the_current_process()
    {
        Sleeper first;
        Sleeper second;
        QVERIFY(first.process.waitForStarted(5000) && second.process.waitForStarted(5000));
        CountingReader counting;
        UsageMonitor monitor(counting.reader(), 60s);
        QSignalSpy sampled(&monitor, &UsageMonitor::sampled);
        monitor.watch(QStringLiteral("svc"), first.pid());
        QVERIFY(sampled.wait(10000));
        QVERIFY(monitor.last(QStringLiteral("svc")));

        monitor.sample_now();
        monitor.forget(QStringLiteral("svc"));
        QVERIFY(!monitor.last(QStringLiteral("svc")));
        QTRY_VERIFY_WITH_TIMEOUT(sampled.count() >= 2, 10000);
        QVERIFY(!monitor.last(QStringLiteral("svc")));

        // The first process is gone: a reading of it would say nothing; the second one is found.
        QVERIFY(platform::end_process_tree(first.pid(), 5000));
        monitor.watch(QStringLiteral("svc"), second.pid());
        QVERIFY(!monitor.last(QStringLiteral("svc")));
        QTRY_VERIFY_WITH_TIMEOUT(monitor.last(QStringLiteral("svc")).has_value(), 10000);
        QCOMPARE(monitor.last(QStringLiteral("svc"))->processes, 1);
    }

    // A service whose tree ended keeps no stale figures at the next sample.
    void an_ended_tree_has_no_figures()
    {
        auto sleeper = std::make_unique<Sleeper>();
        QVERIFY(sleeper->process.waitForStarted(5000));
        UsageMonitor monitor(platform::read_tree_usage, 60s);
        QSignalSpy sampled(&monitor, &UsageMonitor::sampled);
        monitor.watch(QStringLiteral("svc"), sleeper->pid());
        QTRY_VERIFY_WITH_TIMEOUT(monitor.last(QStringLiteral("svc")).has_value(), 10000);
        QVERIFY(platform::end_process_tree(sleeper->pid(), 5000));
        QVERIFY(sleeper->process.waitForFinished(5000));
        const int before = sampled.count();
        monitor.sample_now();
        QTRY_VERIFY_WITH_TIMEOUT(sampled.count() > before, 10000);
        QVERIFY(!monitor.last(QStringLiteral("svc")));
    }
};

QTEST_GUILESS_MAIN(TestUsageMonitor)
#include "test_usage_monitor.moc"
