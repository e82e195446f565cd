#include "ui/dialogs/modern_dialog.h"
#include "ui/dialogs/toast.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QTest>

#include <climits>

namespace {

// Keeps the highest point (smallest y) a widget was moved to.
class TopmostY : public QObject {
public:
    int y = INT_MAX;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Move)
            y = std::min(y, static_cast<QWidget *>(watched)->y());
        return false;
    }
};

} // namespace

class TestToast : public QObject {
    Q_OBJECT

private slots:
    void alert_returns_at_once_and_never_shows_its_title()
    {
        QWidget window;
        window.resize(901, 500);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        ModernDialog::alert(&window, QStringLiteral("Secret title"), QStringLiteral("Saved"),
                            QStringLiteral("success"));
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        auto *toast = window.findChild<Toast *>(QStringLiteral("Toast"));
        QVERIFY(toast);
        QCOMPARE(toast->message(), QStringLiteral("Saved"));
        QCOMPARE(toast->kind(), QStringLiteral("success"));
        for (QWidget *widget : QApplication::allWidgets()) {
            if (auto *label = qobject_cast<QLabel *>(widget))
                QVERIFY(!label->text().contains(QLatin1String("Secret title")));
            QVERIFY(!widget->windowTitle().contains(QLatin1String("Secret title")));
        }
        // Without a window to sit in there is no toast, and no crash either.
        ModernDialog::alert(nullptr, QStringLiteral("t"), QStringLiteral("m"));
    }

    void rises_rests_and_goes_away()
    {
        QWidget window;
        window.resize(901, 500);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QPointer<Toast> toast = new Toast(&window, QStringLiteral("Started"));
        TopmostY topmost;
        toast->installEventFilter(&topmost);
        QVERIFY(!toast->isWindow());
        QVERIFY(toast->isVisible());
        QCOMPARE(toast->size(), QSize(400, 60));
        QCOMPARE(toast->pos(), QPoint(250, 500)); // (901 - 400) / 2, just below the bottom edge
        QTRY_COMPARE(toast->pos(), QPoint(250, 400));
        QVERIFY2(topmost.y < 400 - 5, "the rise does not overshoot its resting place");
        // The parent's later size changes do not move it.
        window.resize(600, 300);
        QCOMPARE(toast->pos(), QPoint(250, 400));
        QTRY_VERIFY_WITH_TIMEOUT(toast.isNull(), Toast::life_ms + Toast::slide_ms + 2000);
    }

    void centre_rounds_down_in_a_narrow_window()
    {
        QWidget window;
        window.resize(301, 200);
        auto *toast = new Toast(&window, QStringLiteral("Narrow"));
        QCOMPARE(toast->x(), -50); // (301 - 400) / 2 = -49.5, rounded down
    }

    void goes_with_a_dialog_that_closes()
    {
        QDialog dialog;
        dialog.resize(500, 400);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        ModernDialog::alert(&dialog, QString(), QStringLiteral("Deployed"));
        auto *toast = dialog.findChild<Toast *>();
        QVERIFY(toast && toast->isVisible());
        dialog.accept();
        QVERIFY(!toast->isVisible());
    }

    void dot_shows_the_kind_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("colour");
        QTest::newRow("info") << QStringLiteral("info") << QStringLiteral("#3b82f6");
        QTest::newRow("success") << QStringLiteral("success") << QStringLiteral("#22c55e");
        QTest::newRow("warning") << QStringLiteral("warning") << QStringLiteral("#eab308");
        QTest::newRow("error") << QStringLiteral("error") << QStringLiteral("#ef4444");
        QTest::newRow("unknown") << QStringLiteral("danger") << QStringLiteral("#3b82f6");
        QTest::newRow("empty") << QString() << QStringLiteral("#3b82f6");
    }

    void dot_shows_the_kind()
    {
        QFETCH(QString, kind);
        QFETCH(QString, colour);
        QWidget window;
        window.resize(800, 400);
        auto *toast = new Toast(&window, QStringLiteral("Message"), kind);
        const QImage image = toast->grab().toImage();
        QCOMPARE(QColor(image.pixel(32, 30)), QColor(colour));
        QCOMPARE(QColor(image.pixel(10, 30)), QColor(QStringLiteral("#18181b"))); // the pill around it
    }

    void long_text_is_clipped_at_its_rectangle()
    {
        QWidget window;
        window.resize(800, 400);
        auto *toast = new Toast(&window, QStringLiteral("<b>error:</b> ") + QString(200, QLatin1Char('W')),
                                QStringLiteral("error"));
        const QImage image = toast->grab().toImage();
        auto whitish = [&](int x, int y) { return qRed(image.pixel(x, y)) > 150; };
        int text_pixels = 0;
        for (int y = 15; y < 45; ++y) {
            for (int x = 60; x < 380; ++x)
                text_pixels += whitish(x, y) ? 1 : 0;
            for (int x = 381; x < 395; ++x)
                QVERIFY2(!whitish(x, y), "text runs past its rectangle");
        }
        QVERIFY(text_pixels > 200);
        QCOMPARE(toast->message(), QStringLiteral("<b>error:</b> ") + QString(200, QLatin1Char('W')));
    }
};

QTEST_MAIN(TestToast)
#include "test_toast.moc"
