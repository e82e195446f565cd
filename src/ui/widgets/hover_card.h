#pragma once

#include <QColor>
#include <QFrame>

class QParallelAnimationGroup;
class QPropertyAnimation;

// A card that paints itself from two animatable colours. Entering it fades the background from the
// card colour to #18181b and the outline from the border colour to the accent colour in 150 ms;
// leaving runs the reverse pair. Each pair stops the one before and always starts from these fixed
// colours.
class HoverCard : public QFrame {
    Q_OBJECT
    Q_PROPERTY(QColor bg_color READ bg_color WRITE set_bg_color)
    Q_PROPERTY(QColor border_color READ border_color WRITE set_border_color)

public:
    static constexpr int hover_ms = 150;
    static const QColor rest_bg;
    static const QColor hover_bg;
    static const QColor rest_border;
    static const QColor hover_border;

    explicit HoverCard(QWidget *parent = nullptr);

    QColor bg_color() const { return _bg_color; }
    QColor border_color() const { return _border_color; }
    // Each setter stores the colour and repaints the card.
    void set_bg_color(const QColor &color);
    void set_border_color(const QColor &color);

    // The running (or last) pair of colour animations; null before the first hover.
    QParallelAnimationGroup *hover_animation() const { return _animation; }

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void _animate(bool entering);

    QColor _bg_color = rest_bg;
    QColor _border_color = rest_border;
    QParallelAnimationGroup *_animation = nullptr;
    QPropertyAnimation *_bg_animation = nullptr;
    QPropertyAnimation *_border_animation = nullptr;
};
