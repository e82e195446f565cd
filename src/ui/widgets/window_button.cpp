/*
 * Wraps an icon in a fixed-size button and swaps between two looks, each a style sheet plus an
 * icon colour, as the mouse enters and leaves. The corner radius plays a part only in the hover
 * look of a close button.
 */
#include "ui/widgets/window_button.h"

#include "ui/theme.h"
#include "ui/widgets/modern_icon.h"

#include <QVBoxLayout>

WindowButton::WindowButton(const QString &icon_path, bool close_kind, QWidget *parent)
    : QPushButton(parent), is_close(close_kind)
{
    setFixedSize(46, 32);
    setCursor(Qt::PointingHandCursor);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setAlignment(Qt::AlignCenter);
    icon = new ModernIcon(icon_path, QStringLiteral("#71717a"), 16, true);
    layout->addWidget(icon);
    apply_normal();
}

void WindowButton::set_icon(const QString &path)
{
    icon->path_d = path;
    icon->update_renderer();
}

void WindowButton::set_corner_radius(int radius)
{
    corner_radius = radius;
    // The normal look has no radius in it, so away from the mouse the stored value can wait for
    // the next enterEvent.
    if (underMouse())
        apply_hover();
}

void WindowButton::apply_hover()
{
    if (is_close) {
        // A radius of 12 adds `border-top-right-radius: 12px;` to the rule; at 0 the placeholder
        // becomes empty and the corner stays square.
        const QString corner = corner_radius > 0
                                   ? QStringLiteral(" border-top-right-radius: %1px;").arg(corner_radius)
                                   : QString();
        setStyleSheet(
            QStringLiteral("QPushButton { background-color: #e11d48; border: none;%1 }").arg(corner));
    } else {
        setStyleSheet(
            QStringLiteral("QPushButton { background-color: %1; border: none; }").arg(Theme::BORDER));
    }
    icon->set_color(QStringLiteral("white"));
}

void WindowButton::apply_normal()
{
    setStyleSheet(QStringLiteral("QPushButton { background-color: transparent; border: none; }"));
    icon->set_color(QStringLiteral("#71717a"));
}

void WindowButton::enterEvent(QEnterEvent *event)
{
    apply_hover();
    QPushButton::enterEvent(event);
}

void WindowButton::leaveEvent(QEvent *event)
{
    apply_normal();
    QPushButton::leaveEvent(event);
}
