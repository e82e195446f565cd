#include "ui/dialogs/toast.h"

#include "ui/dialogs/message_kind.h"

#include <cmath>

#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QTimer>

QString Toast::dot_color(const QString &kind)
{
    return message_kind::colour(kind);
}

Toast::Toast(QWidget *parent, const QString &message, const QString &icon_type)
    : QWidget(parent), _message(message), _kind(icon_type)
{
    setObjectName(QStringLiteral("Toast"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(toast_width, toast_height);
    // The message is painted, not held by a label: the accessible name carries it for screen readers.
    setAccessibleName(message);
    if (!parent) {
        // A toast is drawn inside a window; without one there is nowhere to show it.
        deleteLater();
        return;
    }

    // Halved with rounding down, also for windows narrower than the toast.
    const int x = static_cast<int>(std::floor((parent->width() - toast_width) / 2.0));
    _start_y = parent->height();
    _end_y = parent->height() - 100;
    move(x, _start_y);

    _timer = new QTimer(this);
    _timer->setSingleShot(true);
    connect(_timer, &QTimer::timeout, this, &Toast::close_anim);
    _timer->start(life_ms);

    anim = new QPropertyAnimation(this, "pos", this);
    anim->setObjectName(QStringLiteral("ToastSlide"));
    anim->setDuration(slide_ms);
    anim->setStartValue(QPoint(x, _start_y));
    anim->setEndValue(QPoint(x, _end_y));
    anim->setEasingCurve(QEasingCurve::OutBack);
    connect(anim, &QPropertyAnimation::finished, this, [this] {
        if (anim->direction() == QAbstractAnimation::Backward)
            close();
    });
    anim->start();
    show();
    raise();
}

void Toast::close_anim()
{
    if (!anim)
        return;
    anim->stop();
    anim->setDirection(QAbstractAnimation::Backward);
    anim->start();
}

void Toast::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    QPainterPath pill;
    pill.addRoundedRect(QRectF(0, 0, toast_width, toast_height - 1), 30, 30);
    painter.fillPath(pill, QColor(0x18, 0x18, 0x1b));
    painter.setPen(QPen(QColor(0x27, 0x27, 0x2a), 1));
    painter.drawPath(pill);

    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(dot_color(_kind)));
    painter.drawEllipse(QRectF(20, 18, 24, 24));

    QFont font = this->font();
    font.setPixelSize(14);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    const QRect text_rect(60, 0, 320, 60);
    painter.setClipRect(text_rect);
    painter.drawText(text_rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, _message);
}
