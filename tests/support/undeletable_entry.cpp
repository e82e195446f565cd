/*
 * Chooses the lock by effective user, because root is not held back by folder permissions, and
 * remembers which one took hold so that the destructor undoes just that.
 */
#include "undeletable_entry.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <unistd.h>

namespace {

// False as well when the program cannot be started or takes over ten seconds.
bool chattr(const QString &flag, const QString &path)
{
    QProcess process;
    process.start(QStringLiteral("chattr"), {flag, path});
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// Removing an entry needs write permission on its folder, not on the entry.
constexpr QFile::Permissions READ_ONLY_FOLDER = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                                QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;

} // namespace

UndeletableEntry::UndeletableEntry(const QString &path) : _path(path)
{
    if (::geteuid() == 0) {
        _immutable = chattr(QStringLiteral("+i"), path);
        _locked = _immutable;
    } else {
        _locked = QFile::setPermissions(QFileInfo(path).absolutePath(), READ_ONLY_FOLDER);
    }
}

UndeletableEntry::~UndeletableEntry()
{
    if (!_locked)
        return;
    if (_immutable)
        chattr(QStringLiteral("-i"), _path);
    else
        QFile::setPermissions(QFileInfo(_path).absolutePath(), READ_ONLY_FOLDER | QFile::WriteOwner);
}
