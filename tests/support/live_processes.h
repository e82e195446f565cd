#pragma once

#include <QList>
#include <QString>

// Live (not zombie) processes whose working directory is `folder`: every process a service started,
// however it detached itself, unless it changed its directory. Linux /proc.
QList<qint64> live_processes_in(const QString &folder);
