/*
 * Lists, checks and removes applications by reading the folders of the systems root on each call.
 * Listing filters the folder names and builds a record for each, in which metadata from the folder
 * overrides defaults made from its name. Uninstalling first matches deployment records against the
 * application's folder by path, and only then deletes the folder. The public methods get the root
 * first, so a root that cannot be created throws before an id is even checked.
 */
#include "core/manifest_manager.h"

#include "core/deployment_injector.h"
#include "core/deployment_rules.h"
#include "core/file_tree.h"
#include "core/halvex_error.h"
#include "core/json_input.h"
#include "core/systems_root.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// The folder names directly inside `root`, hidden ones included, unsorted. A folder whose name the
// installer would refuse (one made by hand, "app:v2") is no application: it could be neither deployed
// nor uninstalled.
QStringList folder_names(const QString &root)
{
    QStringList names =
        QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Unsorted);
    names.removeIf([](const QString &name) { return !SystemsRoot::is_plain_folder_name(name); });
    return names;
}

// The absolute form of `path` without "." and ".." parts, with the system's separators.
QString absolute_form(const QString &path)
{
    return QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
}

InstalledApp read_app(const QString &root, const QString &folder)
{
    const QString local_path = QDir(root).filePath(folder);
    InstalledApp app = InstalledApp::object();
    app["id"] = to_utf8(folder);
    app["folder_name"] = to_utf8(folder);
    app["name"] = to_utf8(deployment_rules::folder_display_name(folder));
    app["description"] = "";
    app["category"] = "Tool";
    app["local_path"] = to_utf8(local_path);

    // From here on a missing or unreadable metadata file is no error: the record is returned with
    // its defaults.
    QFile file(QDir(local_path).filePath(QString::fromLatin1(SystemsRoot::METADATA_FILE)));
    if (!file.open(QIODevice::ReadOnly))
        return app;
    const Record metadata = JsonInput::parse_or_discarded(file.readAll());
    // A failed parse gives a discarded value, which is no object either, so broken JSON and a
    // top-level array both end here.
    if (!metadata.is_object())
        return app;
    for (const auto &[key, value] : metadata.items())
        app[key] = value;
    // Set again because the metadata may carry its own "folder_name". A folder "demo" whose file
    // says {"id": "x", "folder_name": "y"} yields id "x" but folder_name "demo".
    app["folder_name"] = to_utf8(folder);
    return app;
}

} // namespace

QString ManifestManager::get_systems_root()
{
    return SystemsRoot::path();
}

QStringList ManifestManager::scan_systems()
{
    return folder_names(get_systems_root());
}

QList<InstalledApp> ManifestManager::get_installed_apps()
{
    const QString root = get_systems_root();
    QList<InstalledApp> apps;
    for (const QString &folder : folder_names(root))
        apps.append(read_app(root, folder));
    return apps;
}

bool ManifestManager::is_app_installed(const QString &app_id)
{
    const QString root = get_systems_root();
    return SystemsRoot::is_plain_folder_name(app_id) && QFileInfo(QDir(root).filePath(app_id)).isDir();
}

bool ManifestManager::uninstall_app(const QString &app_id)
{
    const QString root = get_systems_root();
    // Must come before the join: QDir::filePath returns an absolute argument unchanged, and the
    // resulting path is deleted below.
    if (!SystemsRoot::is_plain_folder_name(app_id))
        return false;
    const QString target = QDir(root).filePath(app_id);

    // Both sides are normalised before comparing, so a stored "/srv/apps/./demo/" matches
    // "/srv/apps/demo". Symbolic links are not resolved.
    const QString target_absolute = absolute_form(target);
    for (const DeploymentRecord &record : DeploymentInjector::get_deployments()) {
        const auto path = record.find("path");
        if (path == record.end() || !path->is_string())
            continue;
        const QString stored = from_utf8(path->get<std::string>());
        // The record is addressed by its path as stored, not by the normalised form.
        if (absolute_form(stored) == target_absolute)
            DeploymentInjector::delete_deployment(stored, false);
    }

    // Checked after the loop, so records of a folder that has already vanished are dropped even
    // though the result is false.
    if (!FileTree::entry_exists(target))
        return false;
    // The error converts to true when the removal failed. The records are gone by then, and part
    // of the folder may be too.
    if (const FileTreeError error = FileTree::remove_tree(target, FileTree::Removal::StopAtFirstError))
        throw HalvexError(error.message());
    return true;
}
