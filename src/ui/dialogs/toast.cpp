#include "ui/dialogs/toast.h"

#include "ui/dialogs/message_kind.h"
#include "ui/theme.h"

#include <cmath>

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QTextLayout>
#include <QTimer>

namespace {

constexpr int text_left = 60;
constexpr int text_width = 320;
constexpr int text_padding = 12; // above the first line and below the last of a taller pill

// `text` broken into lines of at most `width` pixels, at word boundaries where it can (anywhere in
// a word too long for a line), at most `limit` lines; the last one is elided when more would follow.
QStringList wrapped(const QString &text, const QFont &font, int width, int limit, bool *elided)
{
    QString flowing = text;
    flowing.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(flowing, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    *elided = false;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (lines.size() == limit - 1) {
            // The last line that fits: the rest of the text, cut with "…" if it is longer.
            QString rest = flowing.mid(line.textStart());
            rest.replace(QChar::LineSeparator, QLatin1Char(' '));
            const QString shown = QFontMetrics(font).elidedText(rest.trimmed(), Qt::ElideRight, width);
            *elided = shown != rest.trimmed();
            lines << shown;
            break;
        }
        QString part = flowing.mid(line.textStart(), line.textLength());
        part.remove(QChar::LineSeparator);
        lines << part.trimmed();
    }
    layout.endLayout();
    return lines;
}

} // namespace

QString Toast::dot_color(const QString &kind)
{
    return message_kind::colour(kind);
}

QFont Toast::_text_font() const
{
    QFont text_font = font();
    text_font.setPixelSize(14);
    text_font.setBold(true);
    return text_font;
}

Toast::Toast(QWidget *parent, const QString &message, const QString &icon_type)
    : QWidget(parent), _message(message), _kind(icon_type)
{
    setObjectName(QStringLiteral("Toast"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    bool elided = false;
    _lines = wrapped(message, _text_font(), text_width, max_lines, &elided);
    const int text_height = static_cast<int>(_lines.size()) * QFontMetrics(_text_font()).lineSpacing();
    setFixedSize(toast_width, std::max(toast_height, text_height + 2 * text_padding));
    if (elided)
        setToolTip(message);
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
    _end_y = parent->height() - bottom_gap - height();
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
    pill.addRoundedRect(QRectF(0, 0, toast_width, height() - 1), 30, 30);
    painter.fillPath(pill, QColor(0x18, 0x18, 0x1b));
    painter.setPen(QPen(QColor(Theme::BORDER), 1));
    painter.drawPath(pill);

    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(dot_color(_kind)));
    painter.drawEllipse(QRectF(20, (height() - 24) / 2.0, 24, 24));

    const QFont text_font = _text_font();
    painter.setFont(text_font);
    painter.setPen(Qt::white);
    const int spacing = QFontMetrics(text_font).lineSpacing();
    const int block = static_cast<int>(_lines.size()) * spacing;
    const QRect text_rect(text_left, 0, text_width, height());
    painter.setClipRect(text_rect);
    int y = (height() - block) / 2;
    for (const QString &line : _lines) {
        painter.drawText(QRect(text_left, y, text_width, spacing), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += spacing;
    }
}
