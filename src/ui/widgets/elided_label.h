#pragma once

#include <QLabel>
#include <QString>

// A one-line plain-text label that ends in "…" where it is narrower than its text, instead of widening
// the layout that holds it. Its size hint asks for the whole text; it can shrink to a few pixels. The
// whole text stays in its tooltip and its accessible name.
class ElidedLabel : public QLabel {
    Q_OBJECT

public:
    explicit ElidedLabel(const QString &text = {}, QWidget *parent = nullptr);

    void set_full_text(const QString &text);
    QString full_text() const { return _full; }
    bool is_elided() const { return text() != _full; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void _elide();
    int _frame_width() const; // margins, frame and indent around the text

    QString _full;
};
