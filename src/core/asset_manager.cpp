#include "core/asset_manager.h"

#include "core/build_config.h"
#include "core/run_mode.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString &root_override()
{
    static QString root;
    return root;
}

std::optional<QString> existing(const QString &path)
{
    if (QFileInfo::exists(path))
        return QDir::cleanPath(QDir::fromNativeSeparators(path));
    return std::nullopt;
}

} // namespace

QString AssetManager::get_root()
{
    if (!root_override().isEmpty())
        return root_override();
    if (run_mode::is_release())
        return run_mode::bundle_dir();
    return QDir::cleanPath(QString::fromUtf8(build_config::source_dir));
}

std::optional<QString> AssetManager::get_path(const QString &file_name, const QString &folder)
{
    const QDir root(get_root());
    if (auto found = existing(root.filePath(folder + QLatin1Char('/') + file_name)))
        return found;
    const QString prefix = QStringLiteral("assets/");
    if (folder.startsWith(prefix)) {
        if (auto found = existing(root.filePath(folder.mid(prefix.size()) + QLatin1Char('/') + file_name)))
            return found;
    }
    if (auto found = existing(root.filePath(file_name)))
        return found;
    if (!run_mode::is_release()) {
        if (auto found =
                existing(root.filePath(QStringLiteral("assets/") + folder + QLatin1Char('/') + file_name)))
            return found;
    }
    return std::nullopt;
}

void AssetManager::set_root_for_testing(const QString &root)
{
    root_override() = root;
}
