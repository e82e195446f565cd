/*
 * Resolves a runtime to an executable on a given search path and asks that executable for its
 * version. A command's first word goes through runtime_of, the runtime and the PATH text go to
 * find, and the Interpreter it returns can be handed to version. Only version starts a process and
 * keeps state: a cache guarded by a mutex, which lasts as long as the program.
 */
#include "core/runtime_lookup.h"

#include <QDir>
#include <QHash>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>

namespace runtime_lookup {

namespace {

constexpr int VERSION_WAIT_MS = 3000;

// Order is preference, since find stops at the first hit. A space separates the program from its
// fixed arguments, so "py -3" becomes the program "py" with the argument "-3".
QStringList candidates(Runtime runtime)
{
    switch (runtime) {
    case Runtime::Php:
        return {QStringLiteral("php")};
    case Runtime::Python:
#ifdef Q_OS_WIN
        return {QStringLiteral("python"), QStringLiteral("py -3")};
#else
        return {QStringLiteral("python"), QStringLiteral("python3")};
#endif
    case Runtime::Node:
        return {QStringLiteral("node"), QStringLiteral("nodejs")};
    }
    return {};
}

} // namespace

std::optional<Runtime> runtime_of(const QString &first_word)
{
    if (first_word == QLatin1String("python"))
        return Runtime::Python;
    if (first_word == QLatin1String("node"))
        return Runtime::Node;
    if (first_word == QLatin1String("php"))
        return Runtime::Php;
    return std::nullopt;
}

std::optional<Interpreter> find(Runtime runtime, const QString &search_path)
{
    const QStringList folders = search_path.split(QDir::listSeparator(), Qt::SkipEmptyParts);
    // Given an empty folder list, findExecutable would search this process's own PATH and could
    // report an interpreter the service cannot reach.
    if (folders.isEmpty())
        return std::nullopt;
    for (const QString &candidate : candidates(runtime)) {
        const QStringList words = candidate.split(u' ');
        const QString found = QStandardPaths::findExecutable(words.constFirst(), folders);
        if (!found.isEmpty())
            return Interpreter{words, found};
    }
    return std::nullopt;
}

QString version(const Interpreter &interpreter)
{
    static QMutex mutex;
    static QHash<QString, QString> known;
    // The arguments are part of the key because one launcher can answer differently for each set
    // of them.
    const QString key = interpreter.path + u'\n' + interpreter.words.mid(1).join(u' ');
    {
        // The lock is released before the process runs, so a slow interpreter does not block
        // look-ups of others. Two threads may then both ask the same one, and the later insert
        // replaces the earlier.
        const QMutexLocker lock(&mutex);
        if (const auto it = known.constFind(key); it != known.constEnd())
            return *it;
    }
    QProcess process;
    // Some interpreters, such as Python 2, print their version to the error stream.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(interpreter.path, interpreter.words.mid(1) << QStringLiteral("--version"));
    QString text;
    if (process.waitForFinished(VERSION_WAIT_MS)) {
        text = QString::fromLocal8Bit(process.readAll()).section(u'\n', 0, 0).trimmed();
    } else {
        process.kill();
        process.waitForFinished(VERSION_WAIT_MS);
    }
    const QMutexLocker lock(&mutex);
    // An empty answer is kept too, so an interpreter that failed or timed out is not waited for
    // again.
    known.insert(key, text);
    return text;
}

QString display_name(Runtime runtime)
{
    switch (runtime) {
    case Runtime::Php:
        return QStringLiteral("PHP");
    case Runtime::Python:
        return QStringLiteral("Python");
    case Runtime::Node:
        return QStringLiteral("Node.js");
    }
    return {};
}

QString install_hint(Runtime runtime)
{
    switch (runtime) {
#ifdef Q_OS_WIN
    case Runtime::Php:
        return QStringLiteral("https://windows.php.net/download/");
    case Runtime::Python:
        return QStringLiteral("https://www.python.org/downloads/windows/");
    case Runtime::Node:
        return QStringLiteral("https://nodejs.org/en/download");
#else
    case Runtime::Php:
        return QStringLiteral("php-cli");
    case Runtime::Python:
        return QStringLiteral("python3");
    case Runtime::Node:
        return QStringLiteral("nodejs");
#endif
    }
    return {};
}

} // namespace runtime_lookup
