/*
 * Walks the numeric folders of /proc and keeps the processes whose state is not Z and whose
 * working directory is the wanted one.
 */
#include "support/live_processes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QList<qint64> live_processes_in(const QString &folder)
{
    // Links are resolved on both sides, so that two routes to one folder compare equal.
    const QString wanted = QFileInfo(folder).canonicalFilePath();
    QList<qint64> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        // The process may have ended since the listing.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // The process name may itself hold a ")": in "42 (my (x)) Z 1" the last one is at 10 and
        // the state at 12.
        const qsizetype close = line.lastIndexOf(')');
        if (close < 0 || close + 2 >= line.size() || line.at(close + 2) == 'Z')
            continue;
        if (QFileInfo(QStringLiteral("/proc/%1/cwd").arg(pid)).canonicalFilePath() == wanted)
            found << pid;
    }
    return found;
}
