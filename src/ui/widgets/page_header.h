#pragma once

#include <QFrame>
#include <QString>

class QHBoxLayout;
class QLabel;

// The head of a page: a band 80 px high with the page's title (28 px, bold, white) over a muted
// subtitle at its left, and the page's own controls after a stretch at its right. `name` prefixes the
// object names: `<name>_header` for the band, `<name>_title` and `<name>_subtitle` for the texts.
// `rules` join the band's style sheet, for the controls the page adds.
class PageHeader : public QFrame {
    Q_OBJECT

public:
    PageHeader(const QString &name, const QString &rules, QWidget *parent = nullptr);

    QLabel *title() const { return _title; }
    QLabel *subtitle() const { return _subtitle; }
    // The band's row, where the page adds its controls: 30 px in from either side, 20 px from the top.
    QHBoxLayout *row() const { return _row; }

private:
    QLabel *_title;
    QLabel *_subtitle;
    QHBoxLayout *_row;
};
