#include "support/ui/move_recorder.h"
#include "ui/dialogs/base_frameless_dialog.h"

#include <QFrame>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

class TestBaseFramelessDialog : public QObject {
    Q_OBJECT

    QWidget *_window = nullptr;

    static QFrame *panel(BaseFramelessDialog &dialog)
    {
        return dialog.findChild<QFrame *>(QStringLiteral("DrawerPanel"));
    }
    static QPropertyAnimation *slide(BaseFramelessDialog &dialog)
    {
        return dialog.findChild<QPropertyAnimation *>(QStringLiteral("DrawerSlide"));
    }

    // The opening slide has run to its end.
    static bool is_open(BaseFramelessDialog &dialog, int x)
    {
        return slide(dialog)->state() == QAbstractAnimation::Stopped && panel(dialog)->x() == x;
    }

private slots:
    void init()
    {
        _window = new QWidget();
        _window->resize(900, 600);
        _window->move(50, 40);
        _window->show();
        QVERIFY(QTest::qWaitForWindowExposed(_window));
    }

    void cleanup()
    {
        delete _window;
        _window = nullptr;
    }

    void covers_the_parent_and_slides_in_flush_right()
    {
        BaseFramelessDialog dialog(_window, QStringLiteral("<b>demo</b> settings"), 400);
        auto *line = new QLabel(QStringLiteral("content"));
        auto *content = new QVBoxLayout();
        content->addWidget(line);
        dialog.set_content(content);
        dialog.open();
        QCOMPARE(dialog.size(), QSize(900, 600));
        QCOMPARE(dialog.pos(), _window->mapToGlobal(QPoint(0, 0)));
        QCOMPARE(panel(dialog)->geometry(), QRect(900, 0, 400, 600));
        auto *dimmer = dialog.findChild<QFrame *>(QStringLiteral("DrawerDimmer"));
        QVERIFY(dimmer->isVisible());
        QCOMPARE(dimmer->geometry(), dialog.rect());
        QTRY_COMPARE(panel(dialog)->geometry(), QRect(500, 0, 400, 600));

        auto *title = dialog.findChild<QLabel *>(QStringLiteral("DrawerTitle"));
        QCOMPARE(title->text(), QStringLiteral("<b>demo</b> settings"));
        QCOMPARE(title->textFormat(), Qt::PlainText);
        auto *scroll = dialog.findChild<QScrollArea *>(QStringLiteral("DrawerScroll"));
        QVERIFY(scroll->widget()->isAncestorOf(line));
        dialog.done(0);
    }

    void without_a_parent_it_is_1000_by_800()
    {
        BaseFramelessDialog dialog;
        dialog.open();
        QCOMPARE(dialog.size(), QSize(1000, 800));
        QTRY_COMPARE(panel(dialog)->geometry(), QRect(400, 0, 600, 800));
        dialog.done(0);
    }

    void every_close_slides_out_then_ends_with_0_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("escape") << QStringLiteral("escape");
        QTest::newRow("close button") << QStringLiteral("button");
        QTest::newRow("window close") << QStringLiteral("close");
        QTest::newRow("reject") << QStringLiteral("reject");
    }

    void every_close_slides_out_then_ends_with_0()
    {
        QFETCH(QString, how);
        BaseFramelessDialog dialog(_window, QStringLiteral("Drawer"), 400);
        QSignalSpy finished(&dialog, &QDialog::finished);
        dialog.open();
        QTRY_VERIFY(is_open(dialog, 500));

        if (how == QLatin1String("escape"))
            QTest::keyClick(&dialog, Qt::Key_Escape);
        else if (how == QLatin1String("button"))
            QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("DrawerClose")), Qt::LeftButton);
        else if (how == QLatin1String("close"))
            dialog.close();
        else
            dialog.reject();

        QVERIFY(dialog.isVisible()); // still there while the panel slides
        QCOMPARE(finished.count(), 0);
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(0).toInt(), 0);
        QCOMPARE(panel(dialog)->geometry(), QRect(900, 0, 400, 600));
        QVERIFY(!dialog.isVisible());
    }

    void two_clicks_on_close_start_one_slide()
    {
        BaseFramelessDialog dialog(_window, QString(), 400);
        QSignalSpy finished(&dialog, &QDialog::finished);
        dialog.open();
        QTRY_VERIFY(is_open(dialog, 500));
        auto *close = dialog.findChild<QPushButton *>(QStringLiteral("DrawerClose"));
        QTest::mouseClick(close, Qt::LeftButton);
        // Part of the way out (set, not waited for: a loaded machine skips frames).
        slide(dialog)->setCurrentTime(slide(dialog)->duration() / 2);
        const int time = slide(dialog)->currentTime();
        const int x = panel(dialog)->x();
        QTest::mouseClick(close, Qt::LeftButton);
        QVERIFY(slide(dialog)->currentTime() >= time); // not started over
        QVERIFY(panel(dialog)->x() >= x);
        QTRY_COMPARE(finished.count(), 1);
        QTRY_COMPARE(slide(dialog)->state(), QAbstractAnimation::Stopped);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(dialog.result(), 0);
    }

    void accept_ends_at_once_with_1()
    {
        BaseFramelessDialog dialog(_window, QString(), 400);
        QSignalSpy finished(&dialog, &QDialog::finished);
        dialog.open();
        QTRY_VERIFY(is_open(dialog, 500));
        dialog.accept();
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(0).toInt(), 1);
        QVERIFY(!dialog.isVisible());
    }

    void accept_during_the_closing_slide_keeps_its_1()
    {
        BaseFramelessDialog dialog(_window, QString(), 400);
        QSignalSpy finished(&dialog, &QDialog::finished);
        dialog.open();
        QTRY_VERIFY(is_open(dialog, 500));
        dialog.reject();
        dialog.accept();
        QTRY_COMPARE(slide(dialog)->state(), QAbstractAnimation::Stopped);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(dialog.result(), 1);
    }

    void close_while_opening_turns_back_from_where_it_is()
    {
        BaseFramelessDialog dialog(_window, QString(), 400);
        QSignalSpy finished(&dialog, &QDialog::finished);
        dialog.open();
        // On its way in (set, not waited for: a loaded machine skips frames).
        QVERIFY(slide(dialog)->state() == QAbstractAnimation::Running);
        slide(dialog)->setCurrentTime(slide(dialog)->duration() / 2);
        const int x = panel(dialog)->x();
        QVERIFY(x > 500 && x < 900);
        const auto *moves = new MoveRecorder(panel(dialog));
        dialog.close();
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(0).toInt(), 0);
        QVERIFY2(moves->min_x() >= x, "the panel went on inwards after the close");
        QCOMPARE(panel(dialog)->x(), 900);
    }

    void shown_again_it_starts_beyond_the_right_edge()
    {
        BaseFramelessDialog dialog(_window, QString(), 400);
        QSignalSpy finished(&dialog, &QDialog::finished);
        dialog.open();
        QTRY_VERIFY(is_open(dialog, 500));
        dialog.reject();
        QTRY_COMPARE(finished.count(), 1);

        _window->resize(700, 500);
        dialog.open();
        QCOMPARE(dialog.size(), QSize(700, 500));
        QCOMPARE(panel(dialog)->geometry(), QRect(700, 0, 400, 500));
        QTRY_VERIFY(is_open(dialog, 300));
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QTRY_COMPARE(finished.count(), 2);
        QCOMPARE(finished.at(1).at(0).toInt(), 0);
    }

    void modal_run_returns_the_result_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::addColumn<int>("result");
        QTest::newRow("escape") << false << 0;
        QTest::newRow("accept") << true << 1;
    }

    void modal_run_returns_the_result()
    {
        QFETCH(bool, accept);
        QFETCH(int, result);
        BaseFramelessDialog dialog(_window, QString(), 400);
        QTimer answer;
        answer.setInterval(10);
        connect(&answer, &QTimer::timeout, this, [&] {
            if (QApplication::activeModalWidget() != &dialog || !is_open(dialog, 500))
                return;
            answer.stop();
            if (accept)
                dialog.accept();
            else
                QTest::keyClick(&dialog, Qt::Key_Escape);
        });
        answer.start();
        QCOMPARE(dialog.exec(), result);
    }
};

QTEST_MAIN(TestBaseFramelessDialog)
#include "test_base_frameless_dialog.moc"
