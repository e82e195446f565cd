/*
 * Draws a round badge as a fixed-size frame whose style sheet rounds the corners by half the side,
 * with an optional icon centred by a layout.
 */
#include "ui/widgets/icon_disc.h"

#include "ui/theme.h"
#include "ui/widgets/modern_icon.h"

#include <QVBoxLayout>

IconDisc::IconDisc(const QString &icon, const QString &colour, int diameter, int icon_size,
                   const QString &background, const QString &border, QWidget *parent)
    : QFrame(parent)
{
    // Side and corner radius come from the same number: 48 gives a radius of 24px, an odd 35 gives
    // 17px because the division drops the half.
    setFixedSize(diameter, diameter);
    // The rule names the class, so it reaches the disc only, never the icon inside.
    setStyleSheet(
        QStringLiteral("IconDisc { background-color: %1; border-radius: %2px; border: %3; }")
            .arg(background)
            .arg(diameter / 2)
            .arg(border.isEmpty() ? QStringLiteral("none") : QStringLiteral("1px solid ") + border));
    // Returning here leaves _icon null and installs no layout.
    if (icon.isEmpty())
        return;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _icon = new ModernIcon(icon, colour, icon_size, false, this);
    layout->addWidget(_icon, 0, Qt::AlignCenter);
}

IconDisc *IconDisc::tinted(const QString &icon, const QString &colour, int diameter, int icon_size,
                           QWidget *parent)
{
    // The empty border becomes "border: none" in the constructor.
    return new IconDisc(icon, colour, diameter, icon_size, Theme::rgba(colour, 0.1), {}, parent);
}
