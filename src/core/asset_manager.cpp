/*
 * Works out where assets may lie and returns the first path that exists. roots decides the folders
 * from the kind of run, the candidate methods turn them into ordered path lists without touching
 * the disk, and first_existing does the checking. The only state is a root override for tests,
 * which is read afresh on each call, so a change takes effect at once.
 */
#include "core/asset_manager.h"

#include "core/build_config.h"
#include "core/run_mode.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

// Returns a reference, so the same function serves reading and setting. An empty text means no
// override.
QString &root_override()
{
    static QString root;
    return root;
}

const QString assets_prefix = QStringLiteral("assets/");

} // namespace

QString AssetManager::bundle_dir()
{
    // Both conditions are needed: a build may name a data folder and still be run from elsewhere,
    // and then the executable's folder counts.
    const QString datadir = QString::fromUtf8(build_config::install_datadir);
    if (!datadir.isEmpty() && run_mode::is_installed())
        return datadir;
    return QCoreApplication::applicationDirPath();
}

AssetManager::Roots AssetManager::roots()
{
    Roots roots;
    roots.release = run_mode::is_release();
    roots.bundle = bundle_dir();
    roots.resources = roots.release ? roots.bundle : QDir::currentPath();
    // The override wins in either kind of run but replaces only the asset root; bundle and
    // resources keep their values.
    if (!root_override().isEmpty())
        roots.assets = root_override();
    else
        roots.assets =
            roots.release ? roots.bundle : QDir::cleanPath(QString::fromUtf8(build_config::source_dir));
    return roots;
}

QString AssetManager::get_root()
{
    return roots().assets;
}

QString AssetManager::resource_path(const QString &relative)
{
    return QDir(roots().resources).filePath(relative);
}

QStringList AssetManager::candidates(const Roots &roots, const QString &file_name, const QString &folder)
{
    const QDir root(roots.assets);
    // For root /r, folder "assets/fonts" and file a.ttf the list is /r/assets/fonts/a.ttf,
    // /r/fonts/a.ttf, /r/a.ttf and, in development, /r/assets/assets/fonts/a.ttf. The plain folder
    // "assets" lacks the slash, so it adds no second entry.
    QStringList paths{root.filePath(folder + u'/' + file_name)};
    if (folder.startsWith(assets_prefix))
        paths << root.filePath(folder.mid(assets_prefix.size()) + u'/' + file_name);
    paths << root.filePath(file_name);
    if (!roots.release)
        paths << root.filePath(assets_prefix + folder + u'/' + file_name);
    return paths;
}

QStringList AssetManager::language_candidates(const Roots &roots, const QString &code)
{
    const QString file_name = code + QStringLiteral(".json");
    QStringList paths;
    // This repeats the first candidate unless the asset root is overridden; then the bundle's file
    // still comes first.
    if (roots.release)
        paths << QDir(roots.bundle).filePath(QStringLiteral("assets/lang/") + file_name);
    return paths + candidates(roots, file_name, QStringLiteral("assets/lang"));
}

QStringList AssetManager::window_icon_candidates(const Roots &roots)
{
    const QDir resources(roots.resources);
    const QString logo = QStringLiteral("logo.png");
    const QString icon = QStringLiteral("icon.png");
    return QStringList{resources.filePath(assets_prefix + logo), resources.filePath(assets_prefix + icon)} +
           candidates(roots, logo) + candidates(roots, icon) +
           QStringList{resources.filePath(QStringLiteral("assets/icon.ico"))};
}

QStringList AssetManager::font_candidates(const Roots &roots)
{
    const QString name = QStringLiteral("Outfit-Regular.ttf");
    return candidates(roots, name, QStringLiteral("assets/fonts")) +
           candidates(roots, name, QStringLiteral("fonts"));
}

std::optional<QString> AssetManager::first_existing(const QStringList &paths)
{
    for (const QString &path : paths) {
        if (QFileInfo::exists(path))
            return QDir::cleanPath(QDir::fromNativeSeparators(path));
    }
    return std::nullopt;
}

std::optional<QString> AssetManager::get_path(const QString &file_name, const QString &folder)
{
    return first_existing(candidates(roots(), file_name, folder));
}

QString AssetManager::language_file(const Roots &roots, const QString &code)
{
    if (auto found = first_existing(language_candidates(roots, code)))
        return *found;
    // Nothing exists at this path, so the caller must expect opening it to fail.
    return QDir(roots.assets).filePath(QStringLiteral("assets/lang/") + code + QStringLiteral(".json"));
}

void AssetManager::set_root_for_testing(const QString &root)
{
    root_override() = root;
}
