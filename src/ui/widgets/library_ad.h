#pragma once

#include <QFrame>

class QLabel;

// The library's closing card that promotes the sibling product Vorsa: its logo (or wordmark), a
// kicker line, a one-sentence pitch and a call to action. Hovering lights up its border; a left
// click anywhere on it, or Enter or Space while it has the keyboard focus, opens the product's web
// page in the default browser.
class LibraryAd : public QFrame {
    Q_OBJECT

public:
    explicit LibraryAd(QWidget *parent = nullptr);

    bool hovered() const { return _hovered; }

    // Opens the product's web page in the default browser.
    void open_page();

    QFrame *logo_box = nullptr;
    QLabel *lbl_cta = nullptr;

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void _apply_style();

    bool _hovered = false;
};
