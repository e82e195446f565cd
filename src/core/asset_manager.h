#pragma once

#include <QString>

#include <optional>

// Finds the program's asset files. Every asset may be missing.
class AssetManager {
public:
    AssetManager() = delete;

    // The asset root: the bundle directory of a release build, the source tree in a development run.
    static QString get_root();

    // The first existing candidate for `file_name` in `folder` (relative to the root), normalised:
    // root/folder/file, root/(folder without a leading "assets/")/file, root/file and, in a
    // development run only, root/assets/folder/file.
    static std::optional<QString> get_path(const QString &file_name,
                                           const QString &folder = QStringLiteral("assets"));

    // Tests point the root elsewhere; an empty text restores the default.
    static void set_root_for_testing(const QString &root);
};
