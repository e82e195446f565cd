#pragma once

#include <QPushButton>

class ModernIcon;
class QLabel;

// One entry of the sidebar: an icon and a label, checkable, with a normal and an active look.
class NavButton : public QPushButton {
    Q_OBJECT

public:
    NavButton(const QString &text, const QString &icon_path = QString(), QWidget *parent = nullptr);

    void update_style(bool checked);

    ModernIcon *icon_widget = nullptr;
    QLabel *lbl = nullptr;
};
