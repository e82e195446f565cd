#pragma once

#include "core/log_entry.h"
#include "ui/views/console/console_rules.h"

#include <QAbstractListModel>
#include <QList>

#include <deque>

// The console's rows: the lines of a log (console_rules::ConsoleLines, at most a cap of text whatever
// the filter) and, of them, those the filter shows, one row each, oldest first.
class ConsoleModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role { StreamRole = Qt::UserRole + 1, TimeRole, NumberRole };

    ConsoleModel(qsizetype cap_chars, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // Adds the entries and tells the view once: rows gone at the front, the last row grown, rows new at
    // the end. The change is the whole batch's, for a Finder.
    console_rules::ConsoleLines::Change append(const QList<LogEntry> &entries);
    void clear();

    void set_filter(console_rules::StreamFilter filter);
    console_rules::StreamFilter filter() const { return _filter; }

    const console_rules::ConsoleLines &lines() const { return _lines; }
    const std::deque<qint64> &shown() const { return _rows; } // the line number of each row
    qint64 number_at(int row) const { return _rows[std::size_t(row)]; }
    // The row of line `number`, or -1 when the filter hides it or it is gone.
    int row_of(qint64 number) const;
    // The first row whose line number is `number` or after it (rowCount() when none).
    int row_at_or_after(qint64 number) const;

private:
    console_rules::ConsoleLines _lines;
    console_rules::StreamFilter _filter = console_rules::StreamFilter::All;
    std::deque<qint64> _rows;
};
