#include "core/platform/platform.h"

#include <QSocketNotifier>
#include <QSignalSpy>
#include <QTest>

#include <csignal>
#include <unistd.h>

// The end of a desktop session reaches the program as SIGTERM or SIGHUP: it must turn into an event
// the loop can act on (quit in order, stopping the services), not end the process on the spot.
class TestSessionEnd : public QObject {
    Q_OBJECT

private slots:
    void termination_signals_become_readable_events_data()
    {
        QTest::addColumn<int>("signal_number");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGHUP") << SIGHUP;
        QTest::newRow("SIGINT") << SIGINT;
    }

    void termination_signals_become_readable_events()
    {
        QFETCH(int, signal_number);
        const int fd = platform::termination_request_fd();
        QVERIFY(fd >= 0);
        QCOMPARE(platform::termination_request_fd(), fd); // set up once
        QSocketNotifier notifier(fd, QSocketNotifier::Read);
        QSignalSpy activated(&notifier, &QSocketNotifier::activated);
        QCOMPARE(std::raise(signal_number), 0);
        QTRY_VERIFY(activated.count() >= 1);
        char buffer[16];
        while (::read(fd, buffer, sizeof buffer) > 0) {
        }
    }
};

QTEST_GUILESS_MAIN(TestSessionEnd)
#include "test_session_end.moc"
