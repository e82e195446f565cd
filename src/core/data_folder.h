#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Where the installed program works. Started from the desktop's menu its working directory is the
// home folder, so the relative layout would put the apps beside the user's home. The installed
// program started without "--workdir" works in the user's data folder instead, which it creates:
// <data home>/halvex/work on Linux (the apps in <data home>/halvex/sistemler), %LOCALAPPDATA%\Halvex\work
// on Windows. A build-tree run and a start with "--workdir" work where they are started or told.
namespace data_folder {

// The user's own data folder: $XDG_DATA_HOME when it is an absolute path, else ~/.local/share; on
// Windows %LOCALAPPDATA%.
QString data_home();

// The installed program's working directory: data_home() joined with `name`/work.
QString work_folder(const QString &name);

// The folder to enter at start: the work folder when `installed` and `arguments` (program first)
// hold no "--workdir"; nothing otherwise.
std::optional<QString> start_folder(const QStringList &arguments, bool installed, const QString &name);

// Creates that folder and makes it the working directory. Without one nothing changes; a folder that
// cannot be made or entered is reported on the console and the working directory stays. False only then.
bool apply(const QStringList &arguments, bool installed, const QString &name);

} // namespace data_folder
