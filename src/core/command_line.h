#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The command line of a service with the runtime "Custom Command": the user's text, split into a
// program and its arguments and run without a shell, so that no character of it, of the port or of
// the folder name is ever interpreted.
namespace command_line {

// The runtime name stored in the manifest and the registry for a command line of the user's.
inline const QString CUSTOM_RUNTIME = QStringLiteral("Custom Command");

// POSIX: words split at blanks; single quotes keep everything up to the next one, double quotes keep
// everything but \" \\ \$ \` (a backslash before those takes it literally), a backslash outside quotes
// takes the next character literally. Nothing is expanded: no variables, no globs, no ~. None when a
// quote is not closed.
std::optional<QStringList> split_posix(const QString &text);
// Windows: the rules of the C runtime's argument parser (2n backslashes before a quote give n and the
// quote counts, 2n+1 give n and a literal quote; "" inside quotes is a literal quote).
QStringList split_windows(const QString &text);
// By the rules of the system this runs on.
std::optional<QStringList> split(const QString &text);

// `text` with every {port} replaced by `port` and every {dir} by `dir`.
QString fill(QString text, const QString &port, const QString &dir);
// Splits `command_template` first, then fills each word, so that a folder with blanks or quotes in
// its name stays one argument.
std::optional<QStringList> words(const QString &command_template, const QString &port, const QString &dir);

// How a process ended, for the console: "exited with status 1", "ended by SIGSEGV". `crashed` is
// QProcess's CrashExit; its exit code then holds the signal number (POSIX).
QString end_reason(bool crashed, int exit_code);

} // namespace command_line
