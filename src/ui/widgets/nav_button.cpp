#include "nav_button.h"

#include "theme.h"
#include "widgets/icons.h"
#include "widgets/modern_icon.h"

#include <QHBoxLayout>
#include <QLabel>

NavButton::NavButton(const QString &text, const QString &icon_path, QWidget *parent) : QPushButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(48);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 0, 16, 0);
    layout->setSpacing(12);
    icon_widget = new ModernIcon(icon_path.isEmpty() ? Icons::HOME : icon_path, Theme::TEXT_MUTED, 20);
    lbl = new QLabel(text);
    lbl->setObjectName(QStringLiteral("nav_label"));
    lbl->setTextFormat(Qt::PlainText);
    layout->addWidget(icon_widget);
    layout->addWidget(lbl);
    layout->addStretch();

    connect(this, &QPushButton::toggled, this, &NavButton::update_style);
    update_style(false);
}

void NavButton::update_style(bool checked)
{
    if (checked) {
        setStyleSheet(QStringLiteral("QPushButton { background-color: #18181b; border: 1px solid #27272a;"
                                     " border-radius: 8px; }"));
        icon_widget->set_color(Theme::ACCENT);
        lbl->setStyleSheet(QStringLiteral("color: white; font-size: 14px; font-weight: 600;"
                                          " background: transparent; border: none;"));
    } else {
        setStyleSheet(QStringLiteral("QPushButton { background-color: transparent; border: none;"
                                     " border-radius: 8px; }"
                                     "QPushButton:hover { background-color: #18181b; }"));
        icon_widget->set_color(Theme::TEXT_MUTED);
        lbl->setStyleSheet(QStringLiteral("color: %1; font-size: 14px; font-weight: 500;"
                                          " background: transparent; border: none;")
                               .arg(Theme::TEXT_MUTED));
    }
}
