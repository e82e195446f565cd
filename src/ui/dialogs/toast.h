#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

class QPropertyAnimation;
class QTimer;

// A notification pill that rises from the bottom edge of its parent, rests there for a few seconds
// and sinks away again, then closes itself. Creating one shows it; it never blocks. A long message
// wraps and the pill grows to hold it, up to `max_lines` lines; beyond those the last line ends in
// "…" and the whole message is the toast's tooltip.
class Toast : public QWidget {
    Q_OBJECT

public:
    explicit Toast(QWidget *parent, const QString &message,
                   const QString &icon_type = QStringLiteral("info"));

    void close_anim(); // the slide-out; run by the toast's own timer

    QString message() const { return _message; }
    QString kind() const { return _kind; }
    // The message as painted, line by line.
    QStringList lines() const { return _lines; }

    static constexpr int toast_width = 400;
    static constexpr int toast_height = 60; // for one line; more lines make it taller
    static constexpr int max_lines = 4;
    static constexpr int bottom_gap = 40; // between the resting pill and the parent's bottom edge
    static constexpr int life_ms = 3000;
    static constexpr int slide_ms = 400;

    // The dot colour for a message kind; kinds outside the table are shown as "info".
    static QString dot_color(const QString &kind);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont _text_font() const;

    QString _message;
    QStringList _lines;
    QString _kind;
    int _start_y = 0;
    int _end_y = 0;
    QTimer *_timer = nullptr;
    QPropertyAnimation *anim = nullptr;
};
