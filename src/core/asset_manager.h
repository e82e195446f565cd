#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The one place that knows where the program's files live, and the one look-up that finds them.
// Every asset may be missing.
//
// Two folders hold them. The resource base is the bundle directory in a release build and the working
// directory in a development run; the asset root is the bundle directory in a release build and the
// source tree in a development run. The bundle directory is the installed program's data folder when
// the build names one (/usr/share/halvex, see packaging/), else the executable's folder. Each kind of
// asset has its list of candidates below, tried in order; the first that exists wins.
class AssetManager {
public:
    AssetManager() = delete;

    // The folders of one run, given apart so that the candidates of either kind of run can be checked.
    struct Roots {
        bool release = false;
        QString bundle;    // the bundle directory
        QString resources; // the resource base
        QString assets;    // the asset root
    };

    // This run's folders; set_root_for_testing replaces the asset root.
    static Roots roots();

    // The asset root of this run.
    static QString get_root();

    // This run's resource base joined with `relative`.
    static QString resource_path(const QString &relative);

    // `file_name` in `folder` (relative to the asset root): root/folder/file, root/(folder without a
    // leading "assets/")/file, root/file and, in a development run only, root/assets/folder/file.
    static QStringList candidates(const Roots &roots, const QString &file_name,
                                  const QString &folder = QStringLiteral("assets"));

    // The language file of `code`: in a release build "assets/lang/<code>.json" in the bundle directory
    // first, then the candidates of "<code>.json" in "assets/lang".
    static QStringList language_candidates(const Roots &roots, const QString &code);

    // The window icon: logo.png and icon.png in "assets" below the resource base, then the candidates of
    // logo.png and of icon.png, and "assets/icon.ico" below the resource base last.
    static QStringList window_icon_candidates(const Roots &roots);

    // The one font looked for by name when the resource base has no fonts folder: Outfit-Regular.ttf in
    // "assets/fonts", then in "fonts".
    static QStringList font_candidates(const Roots &roots);

    // The first of `paths` that exists as a file or folder, normalised (no "." or ".." parts, no
    // redundant or native separators).
    static std::optional<QString> first_existing(const QStringList &paths);

    // The first existing candidate for `file_name` in `folder` in this run.
    static std::optional<QString> get_path(const QString &file_name,
                                           const QString &folder = QStringLiteral("assets"));

    // The first existing language candidate of `code`; when none exists, "assets/lang/<code>.json"
    // below the asset root all the same.
    static QString language_file(const Roots &roots, const QString &code);

    // Tests point the asset root elsewhere; an empty text restores the default.
    static void set_root_for_testing(const QString &root);

private:
    static QString bundle_dir();
};
