#include "ui/frame_coalescer.h"

#include <QElapsedTimer>
#include <QTest>

#include <vector>

// Runs at most once a frame: requests join the run already asked for, and a run that asks for
// another (work left for the next frame) gets it a whole frame after it ended, not at once.

class TestFrameCoalescer : public QObject {
    Q_OBJECT

private slots:
    void requests_join_one_run()
    {
        int runs = 0;
        FrameCoalescer frame([&] { ++runs; }, nullptr);
        QVERIFY(!frame.pending());
        for (int i = 0; i < 1000; ++i)
            frame.request();
        QVERIFY(frame.pending());
        QTRY_COMPARE(runs, 1);
        QVERIFY(!frame.pending());
        QCOMPARE(frame.runs(), 1);
    }

    // Each run asks for the next until three have run; between the end of one and the start of the
    // next lies a frame at least.
    void a_run_that_asks_again_waits_a_frame()
    {
        QElapsedTimer clock;
        clock.start();
        std::vector<qint64> starts_ns;
        std::vector<qint64> ends_ns;
        std::vector<bool> pending_inside;
        FrameCoalescer *frame = nullptr;
        FrameCoalescer coalescer(
            [&] {
                starts_ns.push_back(clock.nsecsElapsed());
                if (starts_ns.size() < 3)
                    frame->request();
                pending_inside.push_back(frame->pending());
                ends_ns.push_back(clock.nsecsElapsed());
            },
            nullptr);
        frame = &coalescer;
        coalescer.request();
        QTRY_COMPARE(coalescer.runs(), 3);
        QVERIFY(!coalescer.pending());
        QCOMPARE(pending_inside, (std::vector<bool>{true, true, false}));
        // Timers never fire early; a millisecond is left for the timer's rounding.
        const qint64 frame_ns = qint64(FrameCoalescer::frame_ms - 1) * 1000000;
        for (std::size_t i = 1; i < starts_ns.size(); ++i)
            QVERIFY2(starts_ns[i] - ends_ns[i - 1] >= frame_ns,
                     qPrintable(QStringLiteral("%1 ns").arg(starts_ns[i] - ends_ns[i - 1])));
    }

    // A request soon after a run waits for the rest of the frame, and one after a quiet frame runs at
    // the next pass of the event loop.
    void a_request_soon_after_a_run_waits_for_the_frame()
    {
        QElapsedTimer clock;
        clock.start();
        std::vector<qint64> starts_ns;
        FrameCoalescer coalescer([&] { starts_ns.push_back(clock.nsecsElapsed()); }, nullptr);
        coalescer.request();
        QTRY_COMPARE(coalescer.runs(), 1);
        coalescer.request();
        QTRY_COMPARE(coalescer.runs(), 2);
        QVERIFY(starts_ns[1] - starts_ns[0] >= qint64(FrameCoalescer::frame_ms - 1) * 1000000);
    }
};

QTEST_GUILESS_MAIN(TestFrameCoalescer)
#include "test_frame_coalescer.moc"
