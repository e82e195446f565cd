/*
 * Finds the VmRSS line of /proc/self/status and takes its number: "VmRSS:   1234 kB" gives 1234.
 */
#include "support/process_memory.h"

#include <QByteArray>
#include <QFile>

qint64 resident_kib()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}
