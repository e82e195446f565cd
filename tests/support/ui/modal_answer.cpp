/*
 * Works by polling from within the event loop that a modal dialog runs itself, so a test has to
 * arm it before the call that opens the dialog and blocks.
 */
#include "support/ui/modal_answer.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

void when_modal(QObject *context, const std::function<void(QWidget *)> &act)
{
    auto *timer = new QTimer(context);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, context, [timer, act] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        // Stopped before `act` runs: `act` may spin the event loop again, and another tick would
        // then call it a second time.
        timer->stop();
        timer->deleteLater();
        act(modal);
    });
    timer->start();
}

void answer(QWidget *dialog, const QString &how)
{
    if (how == QLatin1String("escape")) {
        QTest::keyClick(dialog, Qt::Key_Escape);
        return;
    }
    auto *button = dialog->findChild<QPushButton *>(how);
    QVERIFY2(button, qPrintable(QStringLiteral("no button named ") + how));
    QTest::mouseClick(button, Qt::LeftButton);
}

void answer_next_modal(QObject *context, const QString &how)
{
    when_modal(context, [how](QWidget *dialog) { answer(dialog, how); });
}
