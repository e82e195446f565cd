#pragma once

#include "core/log_entry.h"

#include <QDateTime>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringView>

#include <deque>
#include <vector>

// The console's rules that need no widget.
namespace console_rules {

// The most characters one block of the console's view holds. A longer line is shown as several blocks:
// a word-wrapped block is laid out whole at each change, and one of megabytes takes minutes.
constexpr qsizetype max_block_chars = 4096;

// One row of the console: a line of one stream, or a part of a line longer than max_block_chars.
struct ConsoleLine {
    qint64 time_ms = 0; // when the line's first character arrived
    LogStream stream = LogStream::Output;
    QString text; // without its line end
};

// Which rows the console shows.
enum class StreamFilter { All, Output, Errors, Program };
bool shows(StreamFilter filter, LogStream stream);

// The lines of a log, at most `cap_chars` characters held (each line counted with its line end); the
// oldest lines go first. Every line has a number, counting on from the first line ever added, that
// stays the line's while it is held.
//
// Entries become lines: a program message stands on lines of its own; output continues the open line
// of its stream (one that has no line end yet), but a line never mixes streams: output of the other
// stream starts a line of its own. A line ends at LF, CR LF, a lone CR or a paragraph separator; a CR
// at the end of a piece and an LF at the start of the next piece of that stream are one line end.
class ConsoleLines {
public:
    explicit ConsoleLines(qsizetype cap_chars = 0, qsizetype block_chars = max_block_chars);

    struct Change {
        qint64 continued = -1; // the number of the line that got more text, or -1
        qsizetype added = 0;   // new lines, at the end
        qsizetype dropped = 0; // lines gone from the front
    };
    Change append(const LogEntry &entry);
    // Empties the store; numbering goes on.
    void clear();
    // Ends the open line, as if a line end had come: what comes next starts a line.
    void close_open_line();

    qint64 first_number() const { return _first; }
    qint64 end_number() const { return _first + qint64(_lines.size()); }
    qsizetype size() const { return qsizetype(_lines.size()); }
    bool holds(qint64 number) const { return number >= _first && number < end_number(); }
    const ConsoleLine &line(qint64 number) const { return _lines[std::size_t(number - _first)]; }
    qsizetype held_chars() const { return _held; }
    qsizetype cap_chars() const { return _cap; }
    qsizetype longest() const { return _longest; } // the longest line held since the last clear

private:
    void _add_text(LogStream stream, qint64 time_ms, QStringView text, bool continue_open, Change &change);
    void _grow(std::size_t index, QStringView text, Change &change);

    std::deque<ConsoleLine> _lines;
    qint64 _first = 0;
    qsizetype _held = 0;
    qsizetype _cap;
    qsizetype _block;
    qsizetype _longest = 0;
    bool _open = false;       // the last line has no line end yet
    bool _cr_pending = false; // the last line ended with a CR that an LF may follow
};

// What the user looks for: plain text unless `regex`, with or without case. A pattern's run on one
// line is bounded (a limit on its matching steps), and a line is at most max_block_chars long.
class Matcher {
public:
    Matcher() = default;
    Matcher(const QString &needle, bool case_sensitive, bool regex);

    bool is_empty() const { return _needle.isEmpty(); }
    bool is_valid() const { return _error.isEmpty(); }
    bool is_regex() const { return _regex; }
    QString error() const { return _error; } // why the pattern cannot be used; empty when it can

    struct Match {
        qsizetype start = 0;
        qsizetype length = 0;
    };
    // The matches in `text`, left to right, none overlapping, none empty.
    QList<Match> find(QStringView text) const;

    static constexpr int match_step_limit = 100000;

private:
    QString _needle;
    Qt::CaseSensitivity _case = Qt::CaseInsensitive;
    bool _regex = false;
    QRegularExpression _expression;
    QString _error;
};

// The matches of a Matcher in the lines of a ConsoleLines that a filter shows, found a budget at a time,
// kept up to date as lines come, grow and go.
class Finder {
public:
    struct Hit {
        qint64 line = 0;
        qsizetype start = 0;
        qsizetype length = 0;
    };

    // Forgets every match and starts over with `matcher` and `filter`.
    void restart(const Matcher &matcher, StreamFilter filter);
    // Takes in a change of `lines`: drops the matches of lines gone, and looks again at a line that grew.
    void update(const ConsoleLines &lines, const ConsoleLines::Change &change);
    // Looks on until every held line is looked at or `budget_ms` has passed; true when done.
    bool step(const ConsoleLines &lines, int budget_ms);
    bool done(const ConsoleLines &lines) const;

    const std::deque<Hit> &hits() const { return _hits; }
    qsizetype count() const { return qsizetype(_hits.size()); }
    // The index of the first hit on `line` or after it (count() when none).
    qsizetype first_at_or_after(qint64 line) const;
    const Matcher &matcher() const { return _matcher; }

private:
    Matcher _matcher;
    StreamFilter _filter = StreamFilter::All;
    std::deque<Hit> _hits;
    qint64 _next = 0; // the first line not looked at yet
};

// "14:03:27.042": the local time of `time_ms`.
QString format_time(qint64 time_ms);
// "<name>-<yyyyMMdd-HHmmss>.log", with the characters no file name may hold in `name` replaced.
QString default_file_name(const QString &name, const QDateTime &when);
// The rows numbered in `numbers` as text, one line each ending in LF, each after its time and a space
// when `with_times`.
QString text_of(const ConsoleLines &lines, const std::deque<qint64> &numbers, bool with_times);

} // namespace console_rules
