#pragma once

#include <QFrame>

class QLabel;

// Shown in place of the store's grid when no product is listed: a faint circle with a warning sign,
// a message and a hint; while the first catalogue is on its way, a loading message alone.
class EmptyState : public QFrame {
    Q_OBJECT

public:
    explicit EmptyState(QWidget *parent = nullptr);

    void retranslate();
    void set_loading(bool loading);
    bool loading() const { return _loading; }

    QLabel *lbl_message;
    QLabel *lbl_hint;

private:
    QFrame *_circle = nullptr;
    bool _loading = false;
};
