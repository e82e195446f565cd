#include "ui/widgets/elided_label.h"

#include <QEvent>
#include <QFontMetrics>

#include <algorithm>

ElidedLabel::ElidedLabel(const QString &text, QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Preferred, sizePolicy().verticalPolicy());
    set_full_text(text);
}

void ElidedLabel::set_full_text(const QString &text)
{
    _full = text;
    setToolTip(text);
    setAccessibleName(text);
    _elide();
    updateGeometry();
}

int ElidedLabel::_frame_width() const
{
    const QMargins margins = contentsMargins();
    return margins.left() + margins.right() + 2 * margin() + std::max(0, indent());
}

QSize ElidedLabel::sizeHint() const
{
    return {fontMetrics().horizontalAdvance(_full) + _frame_width(), QLabel::sizeHint().height()};
}

QSize ElidedLabel::minimumSizeHint() const
{
    return {fontMetrics().horizontalAdvance(QStringLiteral("…")) + _frame_width(),
            QLabel::minimumSizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    _elide();
}

void ElidedLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    // A style sheet sets the font after construction: the text is measured again in it.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        _elide();
        updateGeometry();
    }
}

void ElidedLabel::_elide()
{
    // Until a layout or a caller has given it a width, the label shows its whole text.
    if (!testAttribute(Qt::WA_Resized)) {
        setText(_full);
        return;
    }
    const int room = contentsRect().width() - 2 * margin() - std::max(0, indent());
    // Measured as sizeHint() measures: a label given its size hint shows the whole text.
    const QFontMetrics metrics = fontMetrics();
    setText(metrics.horizontalAdvance(_full) <= room
                ? _full
                : metrics.elidedText(_full, Qt::ElideRight, std::max(0, room)));
}
