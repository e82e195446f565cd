#include "core/asset_manager.h"
#include "ui/views/splash.h"

#include <QDir>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

class TestSplash : public QObject {
    Q_OBJECT

private slots:
    void finishes_once_after_eighty_steps()
    {
        Splash splash;
        QSignalSpy finished(&splash, &Splash::finished);
        int progress_at_finish = -1;
        connect(&splash, &Splash::finished, this, [&] {
            progress_at_finish = splash.progress();
            QVERIFY(splash.isVisible()); // still open when the flow reacts
        });
        splash.show();
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
        QCOMPARE(progress_at_finish, 100);
        QVERIFY(!splash.isVisible());
        // Nothing more arrives once the timer has stopped, even if asked again.
        splash.finish_loading();
        QTest::qWait(100);
        QCOMPARE(finished.count(), 1);
    }

    // While the event loop is busy (the main window being built), timer events are dropped; the
    // count keeps to the clock all the same, so the splash ends on time: the first step after the
    // stall takes every step that fell due during it.
    void count_keeps_to_the_clock_after_a_busy_loop_data()
    {
        QTest::addColumn<int>("busy_ms");
        QTest::addColumn<int>("least_progress");
        QTest::addColumn<int>("finished");
        QTest::newRow("busy for half the count") << 1000 << 49 << -1;
        QTest::newRow("busy past the count") << 1700 << 100 << 1;
    }

    void count_keeps_to_the_clock_after_a_busy_loop()
    {
        QFETCH(int, busy_ms);
        QFETCH(int, least_progress);
        QFETCH(int, finished);
        Splash splash;
        QSignalSpy finished_spy(&splash, &Splash::finished);
        splash.show();
        QThread::msleep(busy_ms); // the event loop is held, as a long build holds it
        QTRY_VERIFY(splash.progress() > 0);
        QVERIFY2(splash.progress() >= least_progress, qPrintable(QString::number(splash.progress())));
        if (finished >= 0)
            QCOMPARE(finished_spy.count(), finished);
        QTRY_COMPARE_WITH_TIMEOUT(finished_spy.count(), 1, 10000);
        QCOMPARE(splash.progress(), 100);
    }

    // Once, after its first frame is painted: the flow builds the main window from there.
    void says_once_that_it_painted()
    {
        Splash splash;
        QSignalSpy painted(&splash, &Splash::painted);
        splash.show();
        QTRY_COMPARE(painted.count(), 1);
        splash.repaint();
        QCoreApplication::processEvents();
        QCOMPARE(painted.count(), 1);
    }

    void bar_width_follows_progress_data()
    {
        QTest::addColumn<int>("ticks");
        QTest::addColumn<int>("progress");
        QTest::addColumn<int>("width");
        QTest::newRow("start") << 0 << 0 << 0;
        QTest::newRow("forty") << 40 << 40 << 80;
        QTest::newRow("eighty") << 80 << 80 << 160;
        QTest::newRow("complete") << 81 << 100 << 200;
    }

    void bar_width_follows_progress()
    {
        QFETCH(int, ticks);
        QFETCH(int, progress);
        QFETCH(int, width);
        Splash splash;
        QSignalSpy finished(&splash, &Splash::finished);
        for (int i = 0; i < ticks; ++i)
            splash.tick();
        QCOMPARE(splash.progress(), progress);
        QCOMPARE(splash.fill_width(), width);
        QCOMPARE(finished.count(), ticks > 80 ? 1 : 0);
    }

    void paints_card_bar_and_transparent_corners()
    {
        Splash splash;
        for (int i = 0; i < 40; ++i)
            splash.tick();
        const QImage image = splash.grab().toImage();
        QCOMPARE(image.size(), QSize(700, 450));
        QDir().mkpath(QStringLiteral(HALVEX_BINARY_DIR "/screenshots"));
        image.save(QStringLiteral(HALVEX_BINARY_DIR "/screenshots/splash.png"));

        QCOMPARE(qAlpha(image.pixel(0, 0)), 0); // outside the rounded card
        const QColor fill = image.pixelColor(270, 361);
        QVERIFY2(fill.blue() > 200 && fill.red() < 120, qPrintable(fill.name()));
        const QColor track = image.pixelColor(400, 361);
        QVERIFY2(track.blue() < 120, qPrintable(track.name()));
        // The logo sits in its square when the asset exists.
        if (AssetManager::get_path(QStringLiteral("logo.svg"))) {
            const QColor logo = image.pixelColor(350, 170);
            QVERIFY2(logo.lightness() > 60, qPrintable(logo.name()));
        }
    }
};

QTEST_MAIN(TestSplash)
#include "test_splash.moc"
