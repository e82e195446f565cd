#include "manifest_manager.h"

#include "halvex_error.h"

#include <QDir>

QString ManifestManager::get_systems_root()
{
    const QString root = QDir::cleanPath(QDir::current().absoluteFilePath(QStringLiteral("../sistemler")));
    if (!QDir(root).exists() && !QDir().mkpath(root))
        throw HalvexError(QStringLiteral("Cannot create folder: ") + QDir::toNativeSeparators(root));
    return root;
}
