#pragma once

#include <QFrame>

class MainWindow;
class WindowButton;

// The main window's own title bar: logo, title and the three window buttons. A left-button press
// on it (outside the buttons) starts moving the window.
class TitleBar : public QFrame {
    Q_OBJECT

public:
    explicit TitleBar(MainWindow *window);

    void update_state(bool maximized);
    void minimize();
    void maximize_restore();
    void close_app();

    WindowButton *btn_min = nullptr;
    WindowButton *btn_max = nullptr;
    WindowButton *btn_close = nullptr;

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    MainWindow *_window;
};
