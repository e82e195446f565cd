#pragma once

#include <QStyledItemDelegate>

class ConsoleModel;
namespace console_rules {
class Finder;
}

// Paints one row of the console: its time when times are shown, its text in its stream's colour, the
// matches of the find bar marked, the current one brighter. Every row is one line high, and as wide as
// the longest line held: the view lays out rows of one size, which costs nothing per row.
class ConsoleDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    ConsoleDelegate(const ConsoleModel *model, const console_rules::Finder *finder, QObject *parent);

    void set_times_shown(bool shown) { _times = shown; }
    bool times_shown() const { return _times; }
    // The current match: its line and where it begins; line -1 for none.
    void set_current(qint64 line, qsizetype start)
    {
        _current_line = line;
        _current_start = start;
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    static constexpr int padding = 6;

private:
    const ConsoleModel *_model;
    const console_rules::Finder *_finder;
    bool _times = false;
    qint64 _current_line = -1;
    qsizetype _current_start = 0;
};
