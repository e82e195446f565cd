#pragma once

#include <QString>

// The systems root: the folder "sistemler" beside the working directory, one folder per installed
// application named after the product's id. The installer, the catalogue and the deployer all find it
// and judge the names inside it here.
class SystemsRoot {
public:
    SystemsRoot() = delete;

    // The metadata file in each application folder: the store's record of the product, written by
    // the installer and read by the catalogue.
    static constexpr const char *METADATA_FILE = "halvex.json";

    // The absolute path of "sistemler" beside the working directory (its parent joined with
    // "sistemler"), created when missing. Throws HalvexError when it cannot be created.
    static QString path();

    // Why `name` cannot name a folder directly inside the systems root, or an empty text when it can.
    // A usable name is not empty, not "." or "..", and holds no slash, backslash, colon (a drive, or on
    // Windows an alternate data stream) or null character.
    static QString folder_name_problem(const QString &name);

    static bool is_plain_folder_name(const QString &name) { return folder_name_problem(name).isEmpty(); }
};
