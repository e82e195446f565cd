/*
 * Turns a command template into argument words and puts the end of a process into words. words()
 * calls split(), which picks the splitter for the platform of the build, and then runs fill() on
 * each resulting word, so substituted text is never split again. An unclosed quote travels up from
 * the POSIX splitter as nullopt, while the Windows splitter yields a list for any input. No state
 * is kept between calls.
 */
#include "core/command_line.h"

#include <csignal>

namespace command_line {

std::optional<QStringList> split_posix(const QString &text)
{
    QStringList result;
    QString word;
    // Tracked apart from the text, since a word can be empty: a '' b gives three words, the middle
    // one empty. Testing word.isEmpty() instead would lose that argument.
    bool in_word = false;
    enum class Quote { None, Single, Double } quote = Quote::None;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        switch (quote) {
        case Quote::Single:
            if (c == u'\'')
                quote = Quote::None;
            else
                word += c;
            continue;
        case Quote::Double:
            if (c == u'"') {
                quote = Quote::None;
            } else if (c == u'\\' && i + 1 < text.size() && QStringView(u"\"\\$`").contains(text.at(i + 1))) {
                word += text.at(++i);
            } else {
                // A backslash before any other character stays in the word, so "a\n" in double
                // quotes keeps both the backslash and the n.
                word += c;
            }
            continue;
        case Quote::None:
            break;
        }
        if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r') {
            if (in_word)
                result << word;
            word.clear();
            in_word = false;
            continue;
        }
        // Set before the quote is looked at, so an opening quote alone starts a word. Quoted and
        // bare pieces that touch join up: a"b c"d gives the one word ab cd.
        in_word = true;
        if (c == u'\'') {
            quote = Quote::Single;
        } else if (c == u'"') {
            quote = Quote::Double;
        } else if (c == u'\\') {
            if (i + 1 < text.size())
                word += text.at(++i);
        } else {
            word += c;
        }
    }
    if (quote != Quote::None)
        return std::nullopt;
    if (in_word)
        result << word;
    return result;
}

QStringList split_windows(const QString &text)
{
    QStringList result;
    QString word;
    // As in split_posix(), this lets "" stand for an empty argument.
    bool in_word = false;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size();) {
        const QChar c = text.at(i);
        if (!quoted && (c == u' ' || c == u'\t')) {
            if (in_word)
                result << word;
            word.clear();
            in_word = false;
            ++i;
            continue;
        }
        in_word = true;
        if (c == u'\\') {
            qsizetype count = 0;
            while (i < text.size() && text.at(i) == u'\\') {
                ++count;
                ++i;
            }
            if (i < text.size() && text.at(i) == u'"') {
                // Three backslashes and a quote give 3 / 2 = 1 backslash, and the odd one left
                // over makes the quote literal. Two give one backslash, and i stays on the quote,
                // which then toggles quoting.
                word += QString(count / 2, u'\\');
                if (count % 2 == 1) {
                    word += u'"';
                    ++i;
                }
                // An even count leaves the quote to be read as one below.
            } else {
                // Backslashes with no quote after them are kept in full, so C:\dir\app passes
                // through unchanged.
                word += QString(count, u'\\');
            }
            continue;
        }
        if (c == u'"') {
            // The pair adds one quote and quoting stays on: "a""b c" is the single word a"b c.
            if (quoted && i + 1 < text.size() && text.at(i + 1) == u'"') {
                word += u'"';
                i += 2;
                continue;
            }
            quoted = !quoted;
            ++i;
            continue;
        }
        word += c;
        ++i;
    }
    // A quote still open at the end is no error here; the text gathered so far becomes the last
    // word.
    if (in_word)
        result << word;
    return result;
}

std::optional<QStringList> split(const QString &text)
{
#ifdef Q_OS_WIN
    return split_windows(text);
#else
    return split_posix(text);
#endif
}

QString fill(QString text, const QString &port, const QString &dir)
{
    // One pass over the template, so a folder name holding "{port}" stays as it is.
    QString out;
    for (qsizetype i = 0; i < text.size();) {
        // An unknown placeholder such as {host} matches neither test and is copied character by
        // character.
        if (QStringView(text).mid(i).startsWith(QLatin1String("{port}"))) {
            out += port;
            i += 6;
        } else if (QStringView(text).mid(i).startsWith(QLatin1String("{dir}"))) {
            out += dir;
            i += 5;
        } else {
            out += text.at(i++);
        }
    }
    return out;
}

std::optional<QStringList> words(const QString &command_template, const QString &port, const QString &dir)
{
    std::optional<QStringList> split_words = split(command_template);
    if (!split_words)
        return std::nullopt;
    for (QString &word : *split_words)
        word = fill(word, port, dir);
    return split_words;
}

QString end_reason(bool crashed, int exit_code)
{
#ifdef Q_OS_UNIX
    if (crashed) {
        struct Name {
            int number;
            const char *name;
        };
        // Looked up through the system's own macros, because some signal numbers differ between
        // Unix systems. A number not listed is reported as it is.
        static constexpr Name names[] = {
            {SIGHUP, "SIGHUP"},   {SIGINT, "SIGINT"},   {SIGQUIT, "SIGQUIT"}, {SIGILL, "SIGILL"},
            {SIGTRAP, "SIGTRAP"}, {SIGABRT, "SIGABRT"}, {SIGBUS, "SIGBUS"},   {SIGFPE, "SIGFPE"},
            {SIGKILL, "SIGKILL"}, {SIGUSR1, "SIGUSR1"}, {SIGSEGV, "SIGSEGV"}, {SIGUSR2, "SIGUSR2"},
            {SIGPIPE, "SIGPIPE"}, {SIGALRM, "SIGALRM"}, {SIGTERM, "SIGTERM"}, {SIGXCPU, "SIGXCPU"},
            {SIGXFSZ, "SIGXFSZ"}, {SIGSYS, "SIGSYS"},
        };
        for (const Name &name : names) {
            if (name.number == exit_code)
                return QStringLiteral("ended by ") + QLatin1String(name.name);
        }
        return QStringLiteral("ended by signal ") + QString::number(exit_code);
    }
#else
    // On Windows a crash is an exit status too, an NTSTATUS code best read in hexadecimal.
    if (crashed || exit_code < 0)
        return QStringLiteral("exited with status 0x") +
               QStringLiteral("%1").arg(quint32(exit_code), 8, 16, QLatin1Char('0')).toUpper();
#endif
    return QStringLiteral("exited with status ") + QString::number(exit_code);
}

} // namespace command_line
