#include "ui/widgets/modern_toggle.h"

#include "ui/theme.h"

#include <QPainter>

ModernToggle::ModernToggle(bool checked, std::function<void(bool)> callback, QWidget *parent)
    : QCheckBox(parent)
{
    setFixedSize(44, 24);
    // The check box's indicator is the whole switch: Qt reports the indicator and the (empty) text
    // beside it as the control's area to assistive tools.
    setStyleSheet(QStringLiteral("ModernToggle::indicator { width: 44px; height: 24px; margin: 0px; }"));
    setCursor(Qt::PointingHandCursor);
    setChecked(checked);
    if (callback)
        connect(this, &QCheckBox::toggled, this, std::move(callback));
}

bool ModernToggle::hitButton(const QPoint &pos) const
{
    return rect().contains(pos);
}

void ModernToggle::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(isChecked() ? Theme::ACCENT : Theme::BORDER));
    painter.drawRoundedRect(rect(), 12, 12);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRect(isChecked() ? 22 : 2, 2, 20, 20));
}
