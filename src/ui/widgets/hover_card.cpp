/*
 * Fades a card between its resting and hover colours as the pointer enters and leaves. Both events
 * go through _animate, which points two property animations at bg_color and border_color; each
 * step calls the matching setter, which stores the colour and asks for a repaint. The animations
 * are made once and reused with new end points.
 */
#include "ui/widgets/hover_card.h"

#include "ui/theme.h"

#include <QParallelAnimationGroup>
#include <QPropertyAnimation>

const QColor HoverCard::rest_bg = QColor(Theme::BG_CARD);
const QColor HoverCard::hover_bg = QColor(QStringLiteral("#18181b"));
const QColor HoverCard::rest_border = QColor(Theme::BORDER);
const QColor HoverCard::hover_border = QColor(Theme::ACCENT);

HoverCard::HoverCard(QWidget *parent) : QFrame(parent)
{
}

void HoverCard::set_bg_color(const QColor &color)
{
    _bg_color = color;
    update();
}

void HoverCard::set_border_color(const QColor &color)
{
    _border_color = color;
    update();
}

void HoverCard::enterEvent(QEnterEvent *event)
{
    _animate(true);
    QFrame::enterEvent(event);
}

void HoverCard::leaveEvent(QEvent *event)
{
    _animate(false);
    QFrame::leaveEvent(event);
}

void HoverCard::_animate(bool entering)
{
    // Built on the first hover: a grid of hundreds of cards that are never touched costs nothing.
    if (!_animation) {
        _animation = new QParallelAnimationGroup(this);
        // The animation looks the property up by this string at run time, so it must match the
        // Q_PROPERTY name.
        _bg_animation = new QPropertyAnimation(this, "bg_color", _animation);
        _border_animation = new QPropertyAnimation(this, "border_color", _animation);
        for (QPropertyAnimation *animation : {_bg_animation, _border_animation}) {
            animation->setDuration(hover_ms);
            _animation->addAnimation(animation);
        }
    }
    // Leaving 75 ms after entering jumps from the half-way colour to hover_bg, then fades for the
    // full 150 ms.
    _animation->stop();
    _bg_animation->setStartValue(entering ? rest_bg : hover_bg);
    _bg_animation->setEndValue(entering ? hover_bg : rest_bg);
    _border_animation->setStartValue(entering ? rest_border : hover_border);
    _border_animation->setEndValue(entering ? hover_border : rest_border);
    _animation->start();
}
