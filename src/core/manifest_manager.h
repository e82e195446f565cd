#pragma once

#include "core/records.h"

#include <QList>
#include <QString>
#include <QStringList>

// The catalogue of installed applications: one folder per application in the systems root. Nothing is
// cached; every call looks at the file system anew.
class ManifestManager {
public:
    ManifestManager() = delete;

    // The systems root (see SystemsRoot::path), created when missing. Throws HalvexError when it
    // cannot be created.
    static QString get_systems_root();

    // The names of the folders directly inside the systems root, in the order the file system lists them.
    static QStringList scan_systems();

    // One record per application folder, in the order the file system lists them: defaults from the
    // folder name, overlaid with the folder's "halvex.json" when that holds a JSON object.
    static QList<InstalledApp> get_installed_apps();

    // True when the systems root holds a folder named `app_id`. A name that is no plain folder name
    // (SystemsRoot::is_plain_folder_name) never names an installed application.
    static bool is_app_installed(const QString &app_id);

    // Drops the registry records of a deployment living in the application's own folder, then removes
    // that folder. True when it existed and was removed, false when there was no such folder; a removal
    // that fails part-way throws HalvexError.
    static bool uninstall_app(const QString &app_id);
};
