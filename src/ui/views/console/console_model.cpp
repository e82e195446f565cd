/*
 * Presents the line store as list rows by keeping an ascending queue of line numbers, one for each
 * line the filter shows. Numbers outlive changes at the front, so rows are found by binary search
 * rather than renumbered. A batch goes into the store first; the difference in its number range
 * then becomes at most one removal, one data change and one insertion, in that order. Changing the
 * filter or clearing resets the model instead, and a new filter is applied by walking the lines
 * still held.
 */
#include "ui/views/console/console_model.h"

#include <algorithm>

using console_rules::ConsoleLines;

ConsoleModel::ConsoleModel(qsizetype cap_chars, QObject *parent)
    : QAbstractListModel(parent), _lines(cap_chars)
{
}

int ConsoleModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(_rows.size());
}

QVariant ConsoleModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(_rows.size()))
        return {};
    const qint64 number = _rows[std::size_t(index.row())];
    // Between the store's change and the view's notice a row may name a line already gone.
    if (!_lines.holds(number))
        return {};
    const console_rules::ConsoleLine &line = _lines.line(number);
    switch (role) {
    case Qt::DisplayRole:
        return line.text;
    case StreamRole:
        return int(line.stream);
    case TimeRole:
        return line.time_ms;
    case NumberRole:
        return number;
    default:
        return {};
    }
}

ConsoleLines::Change ConsoleModel::append(const QList<LogEntry> &entries)
{
    const qint64 end_before = _lines.end_number();
    ConsoleLines::Change total;
    for (const LogEntry &entry : entries) {
        const ConsoleLines::Change change = _lines.append(entry);
        if (change.continued == end_before - 1 && change.continued >= 0)
            total.continued = change.continued;
        total.dropped += change.dropped;
    }
    const qint64 first = _lines.first_number();
    const qint64 end = _lines.end_number();
    // A large batch can push out lines it brought itself. With end_before 10, first 14 and end 20,
    // six lines are new to the view, not ten.
    total.added = qsizetype(end - std::max(end_before, first));
    if (total.continued >= 0 && !_lines.holds(total.continued))
        total.continued = -1;

    // The rows still carry the old numbers, so this index is also the count of rows whose lines
    // are gone.
    const int gone = row_at_or_after(first);
    if (gone > 0) {
        beginRemoveRows(QModelIndex(), 0, gone - 1);
        _rows.erase(_rows.begin(), _rows.begin() + gone);
        endRemoveRows();
    }
    if (total.continued >= 0) {
        const int row = row_of(total.continued);
        if (row >= 0)
            emit dataChanged(index(row), index(row));
    }
    std::vector<qint64> fresh;
    // Collected before the view is told, because beginInsertRows() needs the exact, inclusive
    // range and must not be called for an empty one.
    for (qint64 number = std::max(end_before, first); number < end; ++number) {
        if (console_rules::shows(_filter, _lines.line(number).stream))
            fresh.push_back(number);
    }
    if (!fresh.empty()) {
        const int at = int(_rows.size());
        beginInsertRows(QModelIndex(), at, at + int(fresh.size()) - 1);
        _rows.insert(_rows.end(), fresh.begin(), fresh.end());
        endInsertRows();
    }
    return total;
}

void ConsoleModel::clear()
{
    beginResetModel();
    _lines.clear();
    _rows.clear();
    endResetModel();
}

void ConsoleModel::set_filter(console_rules::StreamFilter filter)
{
    if (filter == _filter)
        return;
    beginResetModel();
    _filter = filter;
    _rows.clear();
    for (qint64 number = _lines.first_number(); number < _lines.end_number(); ++number) {
        if (console_rules::shows(_filter, _lines.line(number).stream))
            _rows.push_back(number);
    }
    endResetModel();
}

int ConsoleModel::row_at_or_after(qint64 number) const
{
    // Relies on the rows being in ascending order, which holds because numbers are added only at
    // the end, each larger than the last.
    return int(std::lower_bound(_rows.begin(), _rows.end(), number) - _rows.begin());
}

int ConsoleModel::row_of(qint64 number) const
{
    const int row = row_at_or_after(number);
    return row < int(_rows.size()) && _rows[std::size_t(row)] == number ? row : -1;
}
