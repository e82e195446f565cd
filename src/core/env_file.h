#pragma once

#include <QList>
#include <QString>

// The environment file ".env" of a deployment: KEY=VALUE lines, read by the runner at every start and
// given to the service as environment variables.
//
// A line is blank, a comment ("#" first), or KEY=VALUE with an optional "export " in front. The first
// "=" splits; the key is a letter or "_" followed by letters, digits or "_". A value in single quotes is
// taken as written between them; in double quotes with the escapes \n, \r, \t, \" and \\; unquoted, up
// to a " #" comment, without surrounding blanks. CR LF line ends are accepted. Any other line is
// skipped and only its number is reported: a value may be a secret.
namespace env_file {

struct Variable {
    QString key;
    QString value;
};

struct Parsed {
    QList<Variable> variables; // in file order; a later one of the same key wins when applied
    QList<int> skipped_lines;  // 1-based numbers of the lines that are of no form above
};

Parsed parse(const QString &text);

// `text` with every PORT line whose value is `old_port` set to `new_port` (its "export " kept); every
// other line, and the line ends, as they were.
QString with_port(const QString &text, const QString &old_port, const QString &new_port);

} // namespace env_file
