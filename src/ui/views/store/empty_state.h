#pragma once

#include <QFrame>

class QLabel;

// Shown in place of the store's grid when no product is listed: a faint circle with a warning sign,
// a message and a hint.
class EmptyState : public QFrame {
    Q_OBJECT

public:
    explicit EmptyState(QWidget *parent = nullptr);

    void retranslate();

    QLabel *lbl_message;
    QLabel *lbl_hint;
};
