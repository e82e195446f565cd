/*
 * Takes a drawer dialog through opening, sliding in from the right edge, closing and opening
 * again, over a parent of 900 by 600 px. The tests reach the dialog's inner widgets and its slide
 * animation by object name, typically wait until the panel rests in place, then close the drawer
 * and check what its finished signal reports. init() builds a fresh parent for each test and each
 * data row, and cleanup() deletes it again.
 */
#include "core/language_manager.h"
#include "support/ui/move_recorder.h"
#include "support/ui/window_birth.h"
#include "ui/dialogs/base_frameless_dialog.h"
#include "ui/dialogs/compositing.h"

#include <QFrame>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>

namespace {

// A window shaped like the main window: translucent, with a transparent 10 px margin around a frame
// rounded 16 px, in a colour that shows how much it is darkened.
struct FramedWindow {
    QWidget window;
    // Has to match the colour in the style sheet below, because the expected darkened channels are
    // computed from it: red 0x40, green 0x80, blue 0xc0.
    static constexpr QRgb frame_colour = 0xff4080c0;

    FramedWindow()
    {
        window.setWindowFlags(Qt::FramelessWindowHint);
        window.setAttribute(Qt::WA_TranslucentBackground);
        auto *layout = new QVBoxLayout(&window);
        // The margins put the frame at (10, 10) with a size of 880 by 580; the sample points in
        // dims_the_frame_shape_only() are picked from these numbers.
        layout->setContentsMargins(10, 10, 10, 10);
        auto *frame = new QFrame(&window);
        frame->setObjectName(QStringLiteral("frame"));
        frame->setStyleSheet(QStringLiteral("#frame { background-color: #4080c0; border: none;"
                                            " border-radius: 16px; }"));
        layout->addWidget(frame);
        window.resize(900, 600);
        window.move(60, 30);
        window.show();
    }
};

// Leaves room for rounding when 8-bit channels are blended: for an expected 23, a value of 25
// passes and 26 does not.
bool near(int value, int expected)
{
    return std::abs(value - expected) <= 2;
}

} // namespace

class TestBaseFramelessDialog : public QObject {
    Q_OBJECT

    QWidget *_window = nullptr;

    static QFrame *panel(BaseFramelessDialog &dialog)
    {
        // findChild() searches the whole tree below the dialog and returns null if no child has
        // this name, so the name must stay the same as the one the dialog sets.
        return dialog.findChild<QFrame *>(QStringLiteral("DrawerPanel"));
    }
    static QPropertyAnimation *slide(BaseFramelessDialog &dialog)
    {
        return dialog.findChild<QPropertyAnimation *>(QStringLiteral("DrawerSlide"));
    }

    // The opening slide has run to its end.
    static bool is_open(BaseFramelessDialog &dialog, int x)
    {
        // Both halves are needed: an animation is also Stopped before it first runs and after the
        // closing slide, but then the panel isn't at x. In a window 900 px wide a 400 px panel
        // rests at 900 - 400 = 500.
        return slide(dialog)->state() == QAbstractAnimation::Stopped && panel(dialog)->x() == x;
    }

    // Opens a drawer 400 px wide over the window and closes it with `close`: it stays while its panel
    // slides out, then ends with 0.
    void check_close_slides_out(const std::function<void(BaseFramelessDialog &)> &close)
    {
        BaseFramelessDialog dialog(_window, QStringLiteral("Drawer"), 400);
        // The spy must exist before the drawer closes, since it records only signals sent after
        // its creation.
        QSignalSpy finished(&dialog, &QDialog::finished);
        dialog.open();
        QTRY_VERIFY(is_open(dialog, 500));
        close(dialog);
        QVERIFY(dialog.isVisible()); // still there while the panel slides
        QCOMPARE(finished.count(), 0);
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(0).toInt(), 0);
        // At the end of the slide the panel's left edge is at the window's right edge, x = 900, so
        // nothing of it was still showing when the dialog went away.
        QCOMPARE(panel(dialog)->geometry(), QRect(900, 0, 400, 600));
        QVERIFY(!dialog.isVisible());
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
        // Done here and not at the end of the test that forces a state: a failed QVERIFY returns
        // from its test early, while cleanup() still runs.
        compositing::force(std::nullopt);
        delete _window;
        _window = nullptr;
    }

    // The dialog's window is made where it will stay: over its parent, at its size.
    void is_in_place_before_its_window_is_made()
    {
        BaseFramelessDialog dialog(_window, QStringLiteral("Drawer"), 400);
        // Has to be set up before open(), which makes the window; afterwards the first geometry
        // could no longer be observed.
        const WindowBirth birth(&dialog);
        dialog.open();
        QVERIFY(birth.geometry.has_value());
        QCOMPARE(*birth.geometry, QRect(_window->mapToGlobal(QPoint(0, 0)), QSize(900, 600)));
        dialog.done(0);
    }

    void close_button_is_named_in_the_interface_language_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("name");
        QTest::newRow("en") << QStringLiteral("en") << QStringLiteral("Close");
        QTest::newRow("tr") << QStringLiteral("tr") << QStringLiteral("Kapat");
    }

    void close_button_is_named_in_the_interface_language()
    {
        QFETCH(QString, language);
        QFETCH(QString, name);
        // The language is loaded before the dialog is built, and the name is read without opening
        // it, so it has to be right from construction on.
        LanguageManager::get().load_language(language);
        BaseFramelessDialog dialog(_window, QStringLiteral("Drawer"), 400);
        QCOMPARE(dialog.findChild<QPushButton *>(QStringLiteral("DrawerClose"))->accessibleName(), name);
    }

    // With a compositor the shade darkens the window's rounded frame only: the transparent margin and
    // the corners outside the rounding stay clear. Without one the dim is opaque: the frame darkened,
    // the margin black, nothing left to the window system to blend.
    void dims_the_frame_shape_only_data()
    {
        QTest::addColumn<bool>("composited");
        QTest::newRow("compositor") << true;
        QTest::newRow("no compositor") << false;
    }

    void dims_the_frame_shape_only()
    {
        QFETCH(bool, composited);
        compositing::force(composited);
        FramedWindow framed;
        QVERIFY(QTest::qWaitForWindowExposed(&framed.window));
        // Declared after the framed window, so it is destroyed first and doesn't outlive its
        // parent.
        BaseFramelessDialog dialog(&framed.window, QString(), 400);
        dialog.open();
        QTRY_VERIFY(is_open(dialog, 500));
        const QImage image = dialog.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        // The first three points lie in the left, top and bottom margins. The last two are inside
        // the frame's rectangle but outside its rounding: the top left arc has its centre at (26,
        // 26), and (12, 12) is about 19.8 px away from it, more than the radius of 16.
        const QList<QPoint> outside{{4, 300}, {300, 4}, {300, 596}, {12, 12}, {12, 587}};
        for (const QPoint &point : outside) {
            const QRgb pixel = image.pixel(point);
            if (composited)
                QVERIFY2(
                    qAlpha(pixel) == 0,
                    qPrintable(
                        QStringLiteral("dimmed outside the frame at %1,%2").arg(point.x()).arg(point.y())));
            else
                QCOMPARE(pixel, qRgba(0, 0, 0, 255));
        }
        const QRgb inside = image.pixel(100, 300);
        const QRgb frame = FramedWindow::frame_colour;
        if (composited) {
            // With a compositor the grab holds only the shade, black at alpha 160, and not the
            // frame's colour below it.
            QVERIFY2(near(qAlpha(inside), 160), qPrintable(QString::number(qAlpha(inside))));
            QCOMPARE(qRed(inside), 0);
        } else {
            QCOMPARE(qAlpha(inside), 255);
            // Alpha 160 lets 255 - 160 = 95 parts of 255 of the frame through. Red 64 thus becomes
            // 64 * 95 / 255 = 23, green 128 becomes 47 and blue 192 becomes 71.
            QVERIFY(near(qRed(inside), qRed(frame) * 95 / 255));
            QVERIFY(near(qGreen(inside), qGreen(frame) * 95 / 255));
            QVERIFY(near(qBlue(inside), qBlue(frame) * 95 / 255));
        }
        dialog.done(0);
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
        // Checked before the event loop runs again, so this is the slide's starting position: just
        // beyond the right edge.
        QCOMPARE(panel(dialog)->geometry(), QRect(900, 0, 400, 600));
        auto *dimmer = dialog.findChild<QFrame *>(QStringLiteral("DrawerDimmer"));
        QVERIFY(dimmer->isVisible());
        QCOMPARE(dimmer->geometry(), dialog.rect());
        QTRY_COMPARE(panel(dialog)->geometry(), QRect(500, 0, 400, 600));

        auto *title = dialog.findChild<QLabel *>(QStringLiteral("DrawerTitle"));
        // The markup must survive as typed; as rich text the label would show a bold word instead
        // of the tags.
        QCOMPARE(title->text(), QStringLiteral("<b>demo</b> settings"));
        QCOMPARE(title->textFormat(), Qt::PlainText);
        auto *scroll = dialog.findChild<QScrollArea *>(QStringLiteral("DrawerScroll"));
        // set_content() was given a layout without a parent, so this shows that its widgets really
        // ended up inside the scrolling part.
        QVERIFY(scroll->widget()->isAncestorOf(line));
        dialog.done(0);
    }

    void without_a_parent_it_is_1000_by_800()
    {
        BaseFramelessDialog dialog;
        dialog.open();
        QCOMPARE(dialog.size(), QSize(1000, 800));
        // With no width given the panel is 600 px wide, so it rests at 1000 - 600 = 400.
        QTRY_COMPARE(panel(dialog)->geometry(), QRect(400, 0, 600, 800));
        dialog.done(0);
    }

    // Every way of closing slides the panel out first, then ends the drawer with 0.

    void escape_slides_out_then_ends_with_0()
    {
        check_close_slides_out([](BaseFramelessDialog &dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); });
    }

    void close_button_slides_out_then_ends_with_0()
    {
        check_close_slides_out([](BaseFramelessDialog &dialog) {
            QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("DrawerClose")), Qt::LeftButton);
        });
    }

    void window_close_slides_out_then_ends_with_0()
    {
        check_close_slides_out([](BaseFramelessDialog &dialog) { dialog.close(); });
    }

    void reject_slides_out_then_ends_with_0()
    {
        check_close_slides_out([](BaseFramelessDialog &dialog) { dialog.reject(); });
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
        // The count is read once more after the animation has stopped, to catch a second end
        // caused by the second click.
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
        // Compared directly, without waiting, because accept() has to end the dialog before it
        // returns.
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
        // The closing slide has just begun and would end the drawer with 0. Once accept() has
        // ended it with 1, the slide must not send a second finished signal or overwrite the
        // result.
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
        // Created after the jump to half time and before close(), so the smallest x it reports
        // covers only the moves of the way back.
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

        // The parent shrinks while the drawer is closed, so the second open() has to take the size
        // afresh: the panel starts at 700, is 500 high and rests at 700 - 400 = 300.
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
        // exec() blocks this function, so the answer has to come from a timer that runs inside its
        // event loop. It polls every 10 ms until the dialog is the active modal one and fully
        // open.
        connect(&answer, &QTimer::timeout, this, [&] {
            if (QApplication::activeModalWidget() != &dialog || !is_open(dialog, 500))
                return;
            // Stopped before answering, so that no later tick answers again while the closing
            // slide is still running.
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

// Supplies a main() with the QApplication that widgets need. The moc include below is required
// because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestBaseFramelessDialog)
#include "test_base_frameless_dialog.moc"
