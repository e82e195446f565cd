#pragma once

#include <QDialog>
#include <QImage>
#include <QString>

class QFrame;
class QLabel;
class QLayout;
class QPushButton;
class QVBoxLayout;

// A modal rounded card with a title header, a body and optional footers, shown centred over its
// parent's window. It is placed before its window is made, so nothing ever measures it elsewhere.
// The close button and Escape end the modal run as rejected. The dialog is named by its title.
class BaseModal : public QDialog {
    Q_OBJECT

public:
    explicit BaseModal(QWidget *parent = nullptr, const QString &title = QString(), int width = 600,
                       int height = 400);

    void set_content(QWidget *widget); // replaces what the body holds
    void add_widget(QWidget *widget);
    void add_layout(QLayout *layout);
    void set_footer(QWidget *widget); // below the body, outside its margins

    void setVisible(bool visible) override;

protected:
    void paintEvent(QPaintEvent *event) override;

    // Fixes the height at what the content needs for the dialog's width, never below `minimum`.
    void fit_height_to_content(int minimum = 0);

    QFrame *container;
    QVBoxLayout *container_layout;
    QLabel *title_lbl;
    QPushButton *btn_close;
    QWidget *body;
    QVBoxLayout *body_layout;

private:
    void _place();

    // What lies under the dialog, painted beneath the card where no compositor shows through its
    // rounded corners; empty otherwise.
    QImage _backdrop;
};
