#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// "--workdir <folder>" on the command line: the folder the program works in (the systems root and
// the deployments registry are found from it). The logon start on Windows passes it, since a logon
// start runs in the system's folder.
namespace workdir_option {

inline const QString FLAG = QStringLiteral("--workdir");

// The folder after the first FLAG in `arguments` (program first), or nothing.
std::optional<QString> find(const QStringList &arguments);

// Makes that folder the working directory. Without the option nothing changes; a folder that cannot
// be entered is reported on the console and the working directory stays. False only then.
bool apply(const QStringList &arguments);

} // namespace workdir_option
