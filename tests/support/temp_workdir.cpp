/*
 * Creates the folder and enters it, each step only if the one before succeeded, and goes back in
 * the destructor.
 */
#include "temp_workdir.h"

#include <QDir>

TempWorkdir::TempWorkdir() : _previous(QDir::currentPath())
{
    _valid = _dir.isValid() && QDir(_dir.path()).mkpath(QStringLiteral("work")) && QDir::setCurrent(work());
}

TempWorkdir::~TempWorkdir()
{
    // Leaves the folder before _dir removes it.
    QDir::setCurrent(_previous);
}

QString TempWorkdir::work() const
{
    return QDir(_dir.path()).filePath(QStringLiteral("work"));
}

QString TempWorkdir::systems_root() const
{
    return QDir(_dir.path()).filePath(QStringLiteral("sistemler"));
}

QString TempWorkdir::path(const QString &relative) const
{
    return QDir(_dir.path()).filePath(relative);
}
