#pragma once

#include <QFrame>

class QLabel;

// The banner above the store's grid: title, a short description and a large shopping bag.
class StoreHero : public QFrame {
    Q_OBJECT

public:
    explicit StoreHero(QWidget *parent = nullptr);

    void retranslate();

    QLabel *lbl_title;
    QLabel *lbl_desc;
};
