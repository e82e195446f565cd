#include "ui/dialogs/modern_dialog.h"
#include "ui/dialogs/toast.h"

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPropertyAnimation>
#include <QTest>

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
        // Painted text is invisible to a screen reader; the accessible name carries the message.
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(toast);
        QVERIFY(accessible);
        QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Saved"));
        for (QWidget *widget : QApplication::allWidgets()) {
            if (auto *label = qobject_cast<QLabel *>(widget))
                QVERIFY(!label->text().contains(QLatin1String("Secret title")));
            QVERIFY(!widget->windowTitle().contains(QLatin1String("Secret title")));
        }
        // Without a window to sit in there is no toast, and no crash either.
        ModernDialog::alert(nullptr, QStringLiteral("t"), QStringLiteral("m"));
    }

    // The slide is checked by how it is set up and where it ends, not by frames caught in flight: a
    // loaded machine skips frames.
    void rises_rests_and_goes_away()
    {
        QWidget window;
        window.resize(901, 500);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QPointer<Toast> toast = new Toast(&window, QStringLiteral("Started"));
        QVERIFY(!toast->isWindow());
        QVERIFY(toast->isVisible());
        QCOMPARE(toast->size(), QSize(400, 60));
        QCOMPARE(toast->pos(), QPoint(250, 500)); // (901 - 400) / 2, just below the bottom edge

        auto *slide = toast->findChild<QPropertyAnimation *>(QStringLiteral("ToastSlide"));
        QVERIFY(slide);
        QCOMPARE(slide->targetObject(), toast.data());
        QCOMPARE(slide->propertyName(), QByteArray("pos"));
        QCOMPARE(slide->startValue().toPoint(), QPoint(250, 500));
        QCOMPARE(slide->endValue().toPoint(), QPoint(250, 400));
        QCOMPARE(slide->duration(), 400);
        QCOMPARE(slide->direction(), QAbstractAnimation::Forward);
        QCOMPARE(slide->state(), QAbstractAnimation::Running);
        // OutBack with its standard overshoot: the rise passes its resting place by about 10 px.
        const QEasingCurve curve = slide->easingCurve();
        QCOMPARE(curve.type(), QEasingCurve::OutBack);
        QCOMPARE(curve.overshoot(), QEasingCurve(QEasingCurve::OutBack).overshoot());
        qreal peak = 0;
        for (int step = 0; step <= 1000; ++step)
            peak = std::max(peak, curve.valueForProgress(step / 1000.0));
        QVERIFY2((peak - 1) * 100 > 5, "the rise does not overshoot its resting place");

        QTRY_COMPARE(slide->state(), QAbstractAnimation::Stopped);
        QCOMPARE(toast->pos(), QPoint(250, 400));
        // The parent's later size changes do not move it.
        window.resize(600, 300);
        QCOMPARE(toast->pos(), QPoint(250, 400));

        // After its life the same slide runs backwards, from where it rests to below the edge.
        QTRY_VERIFY_WITH_TIMEOUT(toast.isNull() || slide->direction() == QAbstractAnimation::Backward,
                                 Toast::life_ms + 2000);
        QTRY_VERIFY_WITH_TIMEOUT(toast.isNull(), Toast::slide_ms + 5000);
    }

    void slide_out_ends_below_the_edge_and_closes()
    {
        QWidget window;
        window.resize(800, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QPointer<Toast> toast = new Toast(&window, QStringLiteral("Bye"));
        auto *slide = toast->findChild<QPropertyAnimation *>(QStringLiteral("ToastSlide"));
        QTRY_COMPARE(slide->state(), QAbstractAnimation::Stopped);
        QPoint last;
        connect(slide, &QPropertyAnimation::valueChanged, this,
                [&](const QVariant &value) { last = value.toPoint(); });
        toast->close_anim();
        QCOMPARE(slide->direction(), QAbstractAnimation::Backward);
        QCOMPARE(slide->state(), QAbstractAnimation::Running);
        QTRY_VERIFY_WITH_TIMEOUT(toast.isNull(), Toast::slide_ms + 5000);
        QCOMPARE(last, QPoint(200, 400)); // its start: just below the bottom edge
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

    // A long message is shown whole: wrapped onto more lines in a taller pill that rests as far above
    // the bottom edge as a short one, with no tooltip needed.
    void long_message_wraps_and_the_pill_grows()
    {
        const QString message = QStringLiteral("Port alanı geçersiz: 1024 ile 65535 arasında bir tam sayı "
                                               "olmalıdır. Girilen değer kaydedilmedi.");
        QWidget window;
        window.resize(900, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *toast = new Toast(&window, message, QStringLiteral("error"));
        QCOMPARE(toast->width(), 400);
        QVERIFY2(toast->height() > 60, "the pill did not grow");
        QVERIFY(toast->lines().size() > 1);
        QCOMPARE(toast->lines().join(QLatin1Char(' ')), message);
        QVERIFY(toast->toolTip().isEmpty());
        auto *slide = toast->findChild<QPropertyAnimation *>(QStringLiteral("ToastSlide"));
        QCOMPARE(slide->endValue().toPoint(), QPoint(250, 600 - 40 - toast->height()));

        // Text is painted below the first line's band too, and never past its column.
        const QImage image = toast->grab().toImage();
        auto whitish = [&](int x, int y) {
            return qRed(image.pixel(x, y)) > 150 && qBlue(image.pixel(x, y)) > 150;
        };
        int lower = 0;
        for (int y = toast->height() / 2 + 8; y < toast->height() - 4; ++y) {
            for (int x = 60; x < 380; ++x)
                lower += whitish(x, y) ? 1 : 0;
            for (int x = 381; x < 395; ++x)
                QVERIFY2(!whitish(x, y), "text runs past its column");
        }
        QVERIFY2(lower > 50, "nothing painted on the later lines");
        // The dot stays in the middle of the taller pill.
        QCOMPARE(QColor(image.pixel(32, toast->height() / 2)), QColor(QStringLiteral("#ef4444")));
    }

    // Past a few lines the last one ends in "…" and the tooltip holds the whole message.
    void very_long_message_is_elided_with_the_whole_text_in_its_tooltip()
    {
        QString message;
        for (int i = 0; i < 12; ++i)
            message += QStringLiteral("Satır %1 için uzun bir açıklama metni burada devam ediyor. ").arg(i);
        message = message.trimmed();
        QWidget window;
        window.resize(900, 600);
        auto *toast = new Toast(&window, message, QStringLiteral("error"));
        QCOMPARE(toast->lines().size(), qsizetype(Toast::max_lines));
        QVERIFY(toast->lines().last().endsWith(QChar(0x2026)));
        QCOMPARE(toast->toolTip(), message);
        QCOMPARE(toast->message(), message);
        const int one_line = toast->fontMetrics().height();
        QVERIFY(toast->height() < 60 + Toast::max_lines * 3 * one_line);
    }

    // A short message keeps the one-line pill of 400 x 60.
    void short_message_keeps_one_line()
    {
        QWidget window;
        window.resize(900, 600);
        auto *toast = new Toast(&window, QStringLiteral("Saved"));
        QCOMPARE(toast->size(), QSize(400, 60));
        QCOMPARE(toast->lines(), QStringList{QStringLiteral("Saved")});
        QVERIFY(toast->toolTip().isEmpty());
    }
};

QTEST_MAIN(TestToast)
#include "test_toast.moc"
