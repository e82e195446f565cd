#pragma once

#include <QPushButton>

class ModernIcon;

// A title-bar button (minimise, maximise/restore, close) with its hover look.
class WindowButton : public QPushButton {
    Q_OBJECT

public:
    WindowButton(const QString &icon_path, bool is_close = false, QWidget *parent = nullptr);

    void set_icon(const QString &path);
    // Stores the radius of the close button's top-right corner; re-applies the hover look at once
    // while the mouse is over the button.
    void set_corner_radius(int radius);
    void apply_hover();
    void apply_normal();

    bool is_close = false;
    int corner_radius = 0;
    ModernIcon *icon = nullptr;

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
};
