/*
 * Reads environment text one line at a time and can rewrite its port lines. Both public functions
 * classify a line through read_line, which splits off the key and has value_of decode the rest, so
 * with_port changes only lines that parse would accept as variables. Nothing is kept between
 * calls.
 */
#include "core/env_file.h"

#include <QStringList>

#include <optional>

namespace env_file {

namespace {

bool is_key(QStringView key)
{
    if (key.isEmpty())
        return false;
    for (qsizetype i = 0; i < key.size(); ++i) {
        const QChar c = key.at(i);
        const bool letter = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
        if (!letter && !(i > 0 && c >= u'0' && c <= u'9'))
            return false;
    }
    return true;
}

// What is left after a closing quote: nothing, blanks, or a comment.
bool only_comment_after(QStringView rest)
{
    rest = rest.trimmed();
    return rest.isEmpty() || rest.startsWith(u'#');
}

// No value means the line is malformed. That differs from an empty value: "KEY=" is valid and
// gives empty text.
std::optional<QString> value_of(QStringView raw)
{
    raw = raw.trimmed();
    if (raw.startsWith(u'\'')) {
        // Single quotes have no escapes, so the next one ends the value: 'it's' leaves "s'" behind
        // it and is refused.
        const qsizetype end = raw.indexOf(u'\'', 1);
        if (end < 0 || !only_comment_after(raw.mid(end + 1)))
            return std::nullopt;
        return raw.mid(1, end - 1).toString();
    }
    if (raw.startsWith(u'"')) {
        QString value;
        for (qsizetype i = 1; i < raw.size(); ++i) {
            const QChar c = raw.at(i);
            if (c == u'"')
                return only_comment_after(raw.mid(i + 1)) ? std::optional<QString>(value) : std::nullopt;
            // The backslash consumes the next character too, so \" does not close the value. An
            // unknown escape keeps both characters: \d stays \d.
            if (c == u'\\' && i + 1 < raw.size()) {
                const QChar next = raw.at(++i);
                switch (next.unicode()) {
                case 'n':
                    value += u'\n';
                    break;
                case 'r':
                    value += u'\r';
                    break;
                case 't':
                    value += u'\t';
                    break;
                case '"':
                case '\\':
                    value += next;
                    break;
                default:
                    value += u'\\';
                    value += next;
                }
                continue;
            }
            value += c;
        }
        return std::nullopt; // no closing quote
    }
    // Unquoted: a "#" after a blank starts a comment; a "#" inside a word (a password) does not.
    for (qsizetype i = 1; i < raw.size(); ++i) {
        // For example, "a#b #c" gives "a#b".
        if (raw.at(i) == u'#' && raw.at(i - 1).isSpace())
            return raw.left(i).trimmed().toString();
    }
    return raw.toString();
}

// `variable` is filled only when `kind` is Variable; `exported` can also be set on a malformed
// line.
struct Line {
    enum class Kind { Nothing, Variable, Malformed };
    Kind kind = Kind::Nothing;
    bool exported = false;
    Variable variable;
};

Line read_line(QStringView line)
{
    if (line.endsWith(u'\r'))
        line.chop(1);
    line = line.trimmed();
    if (line.isEmpty() || line.startsWith(u'#'))
        return {};
    Line result;
    // The blank after the word is required, so "export=1" and "exported=1" are ordinary variables.
    if (line.startsWith(QLatin1String("export")) && line.size() > 6 && line.at(6).isSpace()) {
        result.exported = true;
        line = line.mid(7).trimmed();
    }
    // Later "=" signs belong to the value: "URL=a=b" gives "a=b". Without any "=" the key stays
    // empty, which is_key refuses.
    const qsizetype split = line.indexOf(u'=');
    const QStringView key = split < 0 ? QStringView() : line.left(split).trimmed();
    const std::optional<QString> value = split < 0 ? std::nullopt : value_of(line.mid(split + 1));
    if (!is_key(key) || !value) {
        result.kind = Line::Kind::Malformed;
        return result;
    }
    result.kind = Line::Kind::Variable;
    result.variable = {key.toString(), *value};
    return result;
}

} // namespace

Parsed parse(const QString &text)
{
    Parsed parsed;
    int number = 0;
    for (const QStringView line : QStringView(text).split(u'\n')) {
        // Blank and comment lines count too, so a reported number matches the line's position in
        // the text.
        ++number;
        const Line read = read_line(line);
        if (read.kind == Line::Kind::Variable)
            parsed.variables.append(read.variable);
        else if (read.kind == Line::Kind::Malformed)
            parsed.skipped_lines.append(number);
    }
    // A final line break ends the last line; it does not begin another one.
    return parsed;
}

QString with_port(const QString &text, const QString &old_port, const QString &new_port)
{
    QStringList lines = text.split(u'\n');
    for (QString &line : lines) {
        const Line read = read_line(line);
        // The decoded value is compared as text, so PORT="8000" matches 8000 but PORT=08000 does
        // not. A matching line is rebuilt whole, without its quotes, indentation or trailing
        // comment.
        if (read.kind != Line::Kind::Variable || read.variable.key != QLatin1String("PORT") ||
            read.variable.value != old_port)
            continue;
        // Splitting at the line feed leaves the carriage return on the line, so it has to be put
        // back.
        const bool cr = line.endsWith(u'\r');
        line = (read.exported ? QStringLiteral("export PORT=") : QStringLiteral("PORT=")) + new_port +
               (cr ? QStringLiteral("\r") : QString());
    }
    return lines.join(u'\n');
}

} // namespace env_file
