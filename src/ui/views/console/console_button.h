#pragma once

#include <QPushButton>
#include <QString>

class ModernIcon;

// A square toolbar button of the console page showing one icon. Active, it is enabled and drawn in
// its colour; inactive, it is disabled and grey.
class ConsoleButton : public QPushButton {
    Q_OBJECT

public:
    ConsoleButton(const QString &icon_name, const QString &tooltip, const QString &base_color,
                  QWidget *parent = nullptr);

    // Enables the button in `override_color` (the base colour when empty), or disables it.
    void set_active(bool active, const QString &override_color = QString());

    bool is_active() const { return _active; }
    QString base_color() const { return _base_color; }
    ModernIcon *icon_widget() const { return _icon; }

private:
    void _apply_base_style();

    QString _base_color;
    bool _active = false;
    ModernIcon *_icon = nullptr;
};
