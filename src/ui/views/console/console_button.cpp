/*
 * Draws a button whose look is held in its own style sheet and in a child icon. set_active()
 * changes both together with the enabled state, so colour and clickability stay in step.
 */
#include "ui/views/console/console_button.h"

#include "ui/theme.h"
#include "ui/widgets/modern_icon.h"

#include <QColor>
#include <QHBoxLayout>

ConsoleButton::ConsoleButton(const QString &icon_name, const QString &tooltip, const QString &base_color,
                             QWidget *parent)
    : QPushButton(parent), _base_color(base_color)
{
    setFixedSize(36, 36);
    setCursor(Qt::PointingHandCursor);
    setToolTip(tooltip);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _icon = new ModernIcon(icon_name, Theme::TEXT_MUTED, 18, false, this);
    // The icon lies on top of the button; without this it would receive the clicks and hover meant
    // for the button.
    _icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(_icon, 0, Qt::AlignCenter);
    _apply_base_style();
}

void ConsoleButton::_apply_base_style()
{
    setStyleSheet(QStringLiteral("QPushButton { background-color: #18181b; border: 1px solid transparent;"
                                 " border-radius: 8px; }"
                                 "QPushButton:hover { background-color: %1; border: 1px solid #3f3f46; }"
                                 "QPushButton:pressed { background-color: %1; }"
                                 "QPushButton:disabled { background-color: %2; border: 1px solid #18181b; }")
                      .arg(Theme::BORDER, Theme::BG));
}

void ConsoleButton::set_active(bool active, const QString &override_color)
{
    _active = active;
    setEnabled(active);
    // setStyleSheet() replaces the whole sheet, so going back to the base style also removes the
    // coloured border of an earlier active state.
    if (!active) {
        _icon->set_color(QStringLiteral("#52525b"));
        _apply_base_style();
        return;
    }
    const QString colour = override_color.isEmpty() ? _base_color : override_color;
    _icon->set_color(colour);
    // #AARRGGBB: the border at alpha 0x44 (about 27 %).
    const QString faint = QStringLiteral("#44") + QColor(colour).name().mid(1);
    // For "#3b82f6" the border is "#443b82f6" at rest and the full colour on hover. QColor::name()
    // yields "#rrggbb" even for a named colour, which is why dropping its first character leaves
    // just the six digits.
    setStyleSheet(QStringLiteral("QPushButton { background-color: #18181b; border: 1px solid %1;"
                                 " border-radius: 8px; }"
                                 "QPushButton:hover { background-color: %3; border: 1px solid %2; }")
                      .arg(faint, colour, Theme::BORDER));
}
