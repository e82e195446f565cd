/*
 * Turns log entries into numbered lines, trims them to a cap, and searches them in slices.
 * ConsoleLines splits text at line ends and at the block size, and reports each append as a
 * Change. A Finder reads that Change to forget hits on dropped lines and to look again at a line
 * that grew, so update() has to follow each append before the hits are used. Line numbers tie the
 * two together: they only count upwards, even across clear(), and so stay valid as keys. The
 * functions at the end produce the text, times and file names for copying and saving.
 */
#include "ui/views/console/console_rules.h"

#include <QElapsedTimer>

#include <algorithm>

namespace console_rules {

namespace {

bool ends_line(char16_t c)
{
    return c == u'\n' || c == u'\r' || c == u'\u2029';
}

} // namespace

bool shows(StreamFilter filter, LogStream stream)
{
    switch (filter) {
    case StreamFilter::All:
        return true;
    case StreamFilter::Output:
        return stream == LogStream::Output;
    case StreamFilter::Errors:
        return stream == LogStream::Error;
    case StreamFilter::Program:
        return stream == LogStream::Program;
    }
    return true;
}

// A block holds at least 2 units so that a surrogate pair fits in an empty line. With 1, _grow()
// would step back from the pair each time and add empty lines without end.
ConsoleLines::ConsoleLines(qsizetype cap_chars, qsizetype block_chars)
    : _cap(cap_chars), _block(std::max<qsizetype>(2, block_chars))
{
}

void ConsoleLines::clear()
{
    // Must run before the lines are cleared, since end_number() counts them: with first 5 and 10
    // lines held, numbering goes on at 15.
    _first = end_number();
    _lines.clear();
    _held = 0;
    _longest = 0;
    _open = false;
    _cr_pending = false;
}

void ConsoleLines::close_open_line()
{
    _open = false;
    _cr_pending = false;
}

ConsoleLines::Change ConsoleLines::append(const LogEntry &entry)
{
    Change change;
    QStringView text(entry.text);
    if (entry.stream == LogStream::Program) {
        // Closed before and after, so the message neither joins output that is still open nor gets
        // later output added to it.
        close_open_line();
        _add_text(entry.stream, entry.time_ms, text, false, change);
        close_open_line();
    } else {
        const bool same = !_lines.empty() && _lines.back().stream == entry.stream;
        // "a\r" followed by "\nb" gives the lines "a" and "b". Without dropping the LF, an empty
        // line would stand between them.
        if (_cr_pending && same && text.startsWith(u'\n'))
            text = text.sliced(1);
        _cr_pending = false;
        _add_text(entry.stream, entry.time_ms, text, _open && same, change);
    }
    // Gives back what _add_text() and _grow() counted: the text and one for the line end. The last
    // line stays even when it alone exceeds the cap, so an open line can still be continued.
    while (_held > _cap && _lines.size() > 1) {
        _held -= _lines.front().text.size() + 1;
        _lines.pop_front();
        ++_first;
        ++change.dropped;
    }
    return change;
}

// Each turn of the loop handles one segment up to a line end or the end of the text. With no line
// open, "ab\ncd" adds a closed "ab" and an open "cd" and raises the held count by 2 + 1 + 2 + 1 =
// 6.
void ConsoleLines::_add_text(LogStream stream, qint64 time_ms, QStringView text, bool continue_open,
                             Change &change)
{
    const char16_t *units = text.utf16();
    const qsizetype size = text.size();
    bool open = continue_open;
    qsizetype i = 0;
    while (true) {
        qsizetype end = i;
        while (end < size && !ends_line(units[end]))
            ++end;
        const QStringView segment = text.sliced(i, end - i);
        const bool has_end = end < size;
        if (!open) {
            // An empty text makes no line, whereas a lone line end does make an empty one.
            if (segment.isEmpty() && !has_end) {
                _open = false;
                return;
            }
            _lines.push_back(ConsoleLine{time_ms, stream, QString()});
            _held += 1;
            ++change.added;
        } else if (change.continued < 0 && change.added == 0) {
            // Read before _grow(), which may add lines behind this one and so move end_number()
            // on.
            change.continued = end_number() - 1;
        }
        _grow(_lines.size() - 1, segment, change);
        if (!has_end) {
            _open = true;
            return;
        }
        // In "a\r\nb" the LF is skipped along with the CR and the next segment starts at 3. A CR
        // that is the very last unit leaves the question to the next append().
        if (units[end] == u'\r') {
            if (end + 1 < size && units[end + 1] == u'\n')
                ++end;
            else if (end + 1 == size)
                _cr_pending = true;
        }
        i = end + 1;
        open = false;
        if (i == size) {
            _open = false;
            return;
        }
    }
}

// Fills the line up to the block size and spills the rest into new lines with the same time and
// stream. With blocks of 4096, a line of 4000 that gets 200 more takes 96, and a new line takes
// 104.
void ConsoleLines::_grow(std::size_t index, QStringView text, Change &change)
{
    while (!text.isEmpty()) {
        ConsoleLine *line = &_lines[index];
        qsizetype room = _block - line->text.size();
        qsizetype take = std::min(room, text.size());
        // The low half of a pair goes with its high half onto the next line.
        if (take > 0 && take < text.size() && QChar::isHighSurrogate(text.at(take - 1).unicode()))
            --take;
        if (take <= 0) {
            _lines.push_back(ConsoleLine{line->time_ms, line->stream, QString()});
            _held += 1;
            ++change.added;
            index = _lines.size() - 1;
            continue;
        }
        line->text.append(text.first(take));
        _held += take;
        // Dropping lines does not lower this, so the width of the rows does not shrink until
        // clear().
        _longest = std::max(_longest, line->text.size());
        text = text.sliced(take);
    }
}

Matcher::Matcher(const QString &needle, bool case_sensitive, bool regex)
    : _needle(needle), _case(case_sensitive ? Qt::CaseSensitive : Qt::CaseInsensitive), _regex(regex)
{
    if (!_regex || _needle.isEmpty())
        return;
    // The limit goes first: a pattern's own larger limit cannot raise it, the lower one holds.
    _expression.setPattern(QStringLiteral("(*LIMIT_MATCH=%1)").arg(match_step_limit) + _needle);
    if (!case_sensitive)
        _expression.setPatternOptions(QRegularExpression::CaseInsensitiveOption);
    if (!_expression.isValid())
        _error = _expression.errorString();
}

QList<Matcher::Match> Matcher::find(QStringView text) const
{
    QList<Match> found;
    if (_needle.isEmpty() || !is_valid())
        return found;
    if (!_regex) {
        // Going on behind the whole match keeps matches apart: "aa" is found in "aaaa" at 0 and 2,
        // not at 1.
        for (qsizetype at = text.indexOf(_needle, 0, _case); at >= 0;
             at = text.indexOf(_needle, at + _needle.size(), _case))
            found.append(Match{at, _needle.size()});
        return found;
    }
    for (auto it = _expression.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        // A pattern such as "a*" also matches nothing at all. In "baa" only the match at 1 of
        // length 2 is kept.
        if (match.capturedLength() > 0)
            found.append(Match{match.capturedStart(), match.capturedLength()});
    }
    return found;
}

void Finder::restart(const Matcher &matcher, StreamFilter filter)
{
    _matcher = matcher;
    _filter = filter;
    _hits.clear();
    _next = 0;
}

void Finder::update(const ConsoleLines &lines, const ConsoleLines::Change &change)
{
    while (!_hits.empty() && _hits.front().line < lines.first_number())
        _hits.pop_front();
    // A line that was already searched is searched again from its start. With 41 continued and
    // _next at 42, the hits on 41 go and _next returns to 41; a line not reached yet needs
    // nothing.
    if (change.continued >= 0 && change.continued < _next) {
        while (!_hits.empty() && _hits.back().line >= change.continued)
            _hits.pop_back();
        _next = change.continued;
    }
}

bool Finder::done(const ConsoleLines &lines) const
{
    return _matcher.is_empty() || !_matcher.is_valid() || _next >= lines.end_number();
}

bool Finder::step(const ConsoleLines &lines, int budget_ms)
{
    if (_matcher.is_empty() || !_matcher.is_valid()) {
        _next = lines.end_number();
        return true;
    }
    QElapsedTimer clock;
    clock.start();
    // After a restart, or when lines were dropped before their turn, _next can lie below the first
    // line held.
    qint64 number = std::max(_next, lines.first_number());
    const qint64 end = lines.end_number();
    while (number < end) {
        const ConsoleLine &line = lines.line(number);
        if (shows(_filter, line.stream)) {
            for (const Matcher::Match &match : _matcher.find(line.text))
                _hits.push_back(Hit{number, match.start, match.length});
        }
        ++number;
        // A pattern may take long on one line: the clock is read after each; plain text is quick.
        if ((_matcher.is_regex() || (number & 31) == 0) && clock.elapsed() >= budget_ms)
            break;
    }
    _next = number;
    return number >= end;
}

qsizetype Finder::first_at_or_after(qint64 line) const
{
    const auto found = std::lower_bound(_hits.begin(), _hits.end(), line,
                                        [](const Hit &hit, qint64 value) { return hit.line < value; });
    return qsizetype(found - _hits.begin());
}

QString format_time(qint64 time_ms)
{
    return QDateTime::fromMSecsSinceEpoch(time_ms).toString(QStringLiteral("HH:mm:ss.zzz"));
}

QString default_file_name(const QString &name, const QDateTime &when)
{
    QString base;
    base.reserve(name.size());
    for (const QChar c : name) {
        // "api: web." becomes "api_ web" once the final dot is cut below, and a name made only of
        // dots becomes "console".
        const bool forbidden = c.unicode() < 0x20 || QStringView(u"<>:\"/\\|?*").contains(c);
        base.append(forbidden ? QChar(u'_') : c);
    }
    // Windows drops dots and spaces at the end of a name; a leading dot would hide the file.
    while (!base.isEmpty() && (base.back() == u'.' || base.back().isSpace()))
        base.chop(1);
    while (!base.isEmpty() && (base.front() == u'.' || base.front().isSpace()))
        base.remove(0, 1);
    if (base.isEmpty())
        base = QStringLiteral("console");
    return base + u'-' + when.toString(QStringLiteral("yyyyMMdd-HHmmss")) + QStringLiteral(".log");
}

QString text_of(const ConsoleLines &lines, const std::deque<qint64> &numbers, bool with_times)
{
    QString text;
    // Measured first so that the text is allocated once; 13 is the 12 characters of a time and the
    // space after it. The numbers must all be held, as line() does not check.
    qsizetype size = 0;
    for (const qint64 number : numbers)
        size += lines.line(number).text.size() + 1 + (with_times ? 13 : 0);
    text.reserve(size);
    for (const qint64 number : numbers) {
        const ConsoleLine &line = lines.line(number);
        if (with_times) {
            text.append(format_time(line.time_ms));
            text.append(u' ');
        }
        text.append(line.text);
        text.append(u'\n');
    }
    return text;
}

} // namespace console_rules
