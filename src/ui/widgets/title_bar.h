#pragma once

#include <QFrame>

class WindowButton;

// The main window's own title bar: logo, title and the three window buttons. A left-button press
// on it (outside the buttons) asks the window to start moving through drag_started.
class TitleBar : public QFrame {
    Q_OBJECT

public:
    explicit TitleBar(QWidget *window);

    void update_state(bool maximized);
    void minimize();
    void maximize_restore();
    void close_app();
    // Names the window buttons for screen readers in the current language.
    void retranslate_ui();

    WindowButton *btn_min = nullptr;
    WindowButton *btn_max = nullptr;
    WindowButton *btn_close = nullptr;

signals:
    // A left-button press at `global_pos` outside the buttons.
    void drag_started(const QPoint &global_pos);

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    QWidget *_window;
    bool _maximized = false;
};
