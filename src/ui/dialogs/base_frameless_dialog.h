#pragma once

#include <QDialog>
#include <QString>

class DimLayer;
class QFrame;
class QLabel;
class QLayout;
class QPropertyAnimation;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// A modal side drawer: the dialog dims its parent window and a panel slides in from the right edge.
// Every way of closing (Escape, the close button, a window close) slides the panel out first and then
// ends the modal run with 0; a subclass's accept ends it at once with 1. The dialog takes its parent's
// place and size before its window is made, so nothing ever sees it anywhere else.
class BaseFramelessDialog : public QDialog {
    Q_OBJECT

public:
    explicit BaseFramelessDialog(QWidget *parent = nullptr, const QString &title = QString(), int width = 600,
                                 int height = 0);

    void set_content(QLayout *layout); // appended inside the scroll area
    void animate_close();              // starts the closing slide; ignored while one runs

    static constexpr int slide_ms = 350;

    void setVisible(bool visible) override;

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

    int drawer_width;
    DimLayer *dimmer;
    QFrame *container;
    QVBoxLayout *layout_main;
    QLabel *lbl_title;
    QVBoxLayout *content_area;
    QPushButton *btn_close;

private:
    // The steps of the constructor: the title row with the close button; the scroll area that holds
    // the content.
    QFrame *_build_header(const QString &title);
    QScrollArea *_build_scroll();
    void _on_slide_finished();

    QPropertyAnimation *_anim;
    bool _closing = false;
};
