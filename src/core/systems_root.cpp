/*
 * Locates the systems root from the current working directory, creating it on demand, and judges
 * which names may stand directly inside it. The path is worked out anew at each call, so it
 * follows a changed working directory.
 */
#include "core/systems_root.h"

#include "core/halvex_error.h"

#include <QDir>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

QString SystemsRoot::path()
{
    // From "/opt/app" this gives "/opt/sistemler"; cleanPath resolves the ".." in the text alone.
    const QString root = QDir::cleanPath(QDir::current().absoluteFilePath(QStringLiteral("../sistemler")));
    if (QFileInfo(root).isDir())
        return root;
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(root.toStdU16String()), error);
    // The folder is checked again even without an error code, so a path is returned only when a
    // directory is really there.
    if (error || !QFileInfo(root).isDir()) {
        const QString reason =
            error ? QString::fromLocal8Bit(error.message()) : QStringLiteral("not a folder");
        throw HalvexError(reason + QStringLiteral(": ") + QDir::toNativeSeparators(root));
    }
    return root;
}

QString SystemsRoot::folder_name_problem(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("the name is empty");
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return QStringLiteral("\"%1\" is not a folder name").arg(name);
    if (name.contains(u'/') || name.contains(u'\\'))
        return QStringLiteral("\"%1\" contains a path separator").arg(name);
    if (name.contains(u':'))
        return QStringLiteral("\"%1\" contains a colon").arg(name);
    if (name.contains(QChar(u'\0')))
        return QStringLiteral("the name contains a null character");
    return {};
}
