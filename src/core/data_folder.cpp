#include "core/data_folder.h"

#include "core/console.h"
#include "core/workdir_option.h"

#include <QDir>
#include <QStandardPaths>

namespace data_folder {

QString data_home()
{
    // Qt takes XDG_DATA_HOME as it is; the XDG rule ignores a relative one. Windows has no such
    // variable, and Qt answers %LOCALAPPDATA% there.
    const QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
    if (!xdg.isEmpty() && !QDir::isAbsolutePath(xdg))
        return QDir::homePath() + QStringLiteral("/.local/share");
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString work_folder(const QString &name)
{
    return QDir::cleanPath(data_home() + u'/' + name + QStringLiteral("/work"));
}

std::optional<QString> start_folder(const QStringList &arguments, bool installed, const QString &name)
{
    if (!installed || workdir_option::find(arguments))
        return std::nullopt;
    return work_folder(name);
}

bool apply(const QStringList &arguments, bool installed, const QString &name)
{
    const std::optional<QString> folder = start_folder(arguments, installed, name);
    if (!folder)
        return true;
    if (!QDir().mkpath(*folder) || !QDir::setCurrent(*folder)) {
        console_line(QStringLiteral("[System] Cannot work in ") + QDir::toNativeSeparators(*folder));
        return false;
    }
    return true;
}

} // namespace data_folder
