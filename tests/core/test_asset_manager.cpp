/*
 * Checks where AssetManager looks for files and which of the places wins. The path lists are
 * compared as text against invented folders, while the look-ups run against empty files created
 * below one temporary folder, which the slots share as _root. Before each slot, and before each
 * row of its data table, init() empties that folder and makes it the asset root, so a row sees
 * just the files it creates. The asset root override belongs to AssetManager, outlives a slot and
 * is cleared at the end.
 */
#include "core/asset_manager.h"
#include "support/files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Made-up folders: the candidates are paths, whether they exist or not.
AssetManager::Roots made_up(bool release)
{
    // A release run has one folder for everything: resources and assets both equal the bundle. A
    // development run has three different ones, so the prefix of an expected path shows which base
    // it came from, such as /home/u/work for resources and /src/halvex for assets.
    AssetManager::Roots roots;
    roots.release = release;
    roots.bundle = QStringLiteral("/opt/bundle");
    roots.resources = release ? roots.bundle : QStringLiteral("/home/u/work");
    roots.assets = release ? roots.bundle : QStringLiteral("/src/halvex");
    return roots;
}

} // namespace

// Lets Roots travel through a QVariant, which the "roots" column and its QFETCH in
// candidate_lists() rely on. The macro has to stand at global scope, hence its place after the
// unnamed namespace.
Q_DECLARE_METATYPE(AssetManager::Roots)

class TestAssetManager : public QObject {
    Q_OBJECT

    QTemporaryDir _root;

    // Creates an empty file below the temporary root together with its parent folders. The result
    // of mkpath is not checked by itself, as the open below fails without the folder. A failed
    // QVERIFY marks the test as failed but returns from this helper alone, so the calling slot
    // still runs on.
    void touch(const QString &relative)
    {
        const QString path = _root.filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

    // Folders below the temporary root for a run of the given kind: bundle/, work/ (resources of a
    // development run) and src/ (its asset root).
    AssetManager::Roots on_disk(bool release) const
    {
        // Builds paths and creates nothing: a base folder exists only once touch() has put a file
        // below it. The release rule is the one of made_up(), with resources and assets both set
        // to the bundle.
        AssetManager::Roots roots;
        roots.release = release;
        roots.bundle = _root.filePath(QStringLiteral("bundle"));
        roots.resources = release ? roots.bundle : _root.filePath(QStringLiteral("work"));
        roots.assets = release ? roots.bundle : _root.filePath(QStringLiteral("src"));
        return roots;
    }

private slots:
    // Qt Test calls this before each slot and each data row. A slot may therefore change the asset
    // root without restoring it for the next one.
    void init()
    {
        QVERIFY(_root.isValid());
        // Files left by an earlier row could satisfy an earlier candidate and change the winner.
        // removeRecursively() deletes the root folder as well, so it has to be created again.
        QDir(_root.path()).removeRecursively();
        QDir().mkpath(_root.path());
        AssetManager::set_root_for_testing(_root.path());
    }

    // An empty string drops the override, so that get_root() falls back to the source tree, as
    // default_root_is_source_tree() shows.
    void cleanupTestCase() { AssetManager::set_root_for_testing(QString()); }

    void default_root_is_source_tree()
    {
        // Undoes the override set by init(). The look-up below then needs a real logo.svg in the
        // source tree, and it leaves out the folder argument to cover the default.
        AssetManager::set_root_for_testing(QString());
        QCOMPARE(AssetManager::get_root(), QDir::cleanPath(QStringLiteral(HALVEX_SOURCE_DIR)));
        QVERIFY(AssetManager::get_path(QStringLiteral("logo.svg")).has_value());
    }

    // Each row creates its files, asks for name in folder and expects the first candidate that
    // exists. Rows with two files settle the order between two candidates; rows with one file
    // prove that a later candidate is reached at all.
    void candidates_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("expected"); // relative to the root; empty for no path
        QTest::newRow("folder first") << QStringList{"assets/logo.svg", "logo.svg"} << "logo.svg"
                                      << "assets"
                                      << "assets/logo.svg";
        QTest::newRow("root file") << QStringList{"logo.svg"} << "logo.svg"
                                   << "assets"
                                   << "logo.svg";
        QTest::newRow("development nested assets") << QStringList{"assets/assets/logo.svg"} << "logo.svg"
                                                   << "assets"
                                                   << "assets/assets/logo.svg";
        // For a folder that starts with "assets/", the look-up also tries the rest without that
        // prefix: "assets/lang" gives lang/tr.json, which comes before tr.json in the root itself.
        QTest::newRow("folder without assets prefix") << QStringList{"lang/tr.json", "tr.json"} << "tr.json"
                                                      << "assets/lang"
                                                      << "lang/tr.json";
        QTest::newRow("lang then root") << QStringList{"tr.json"} << "tr.json"
                                        << "assets/lang"
                                        << "tr.json";
        QTest::newRow("lang last candidate") << QStringList{"assets/assets/lang/tr.json"} << "tr.json"
                                             << "assets/lang"
                                             << "assets/assets/lang/tr.json";
        // The .keep file makes logo.svg a folder, and the look-up still returns it: an existing
        // path counts as found, whether it is a file or a folder.
        QTest::newRow("default folder skips the second candidate")
            << QStringList{"logo.svg/.keep"} << "logo.svg"
            << "assets"
            << "logo.svg";
        QTest::newRow("plain folder") << QStringList{"fonts/Outfit-Regular.ttf"} << "Outfit-Regular.ttf"
                                      << "fonts"
                                      << "fonts/Outfit-Regular.ttf";
        // A file under another name is no substitute, so the result holds no value.
        QTest::newRow("missing") << QStringList{"other.svg"} << "logo.svg"
                                 << "assets"
                                 << "";
    }

    void candidates()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, name);
        QFETCH(QString, folder);
        QFETCH(QString, expected);
        for (const QString &file : files)
            QVERIFY(write_file(_root.filePath(file), QByteArray()));
        const auto found = AssetManager::get_path(name, folder);
        if (expected.isEmpty()) {
            QVERIFY(!found.has_value());
            return;
        }
        // Has to come before the dereference below: a failed QVERIFY leaves the slot, so an empty
        // optional is not read.
        QVERIFY(found.has_value());
        QCOMPARE(*found, QDir::cleanPath(_root.path() + QLatin1Char('/') + expected));
    }

    void result_is_normalised()
    {
        QVERIFY(write_file(_root.filePath(QStringLiteral("lang/tr.json")), QByteArray()));
        // The .keep file is there to make the folder sub exist. The root set next ends in
        // "/./sub/..", and a system that resolves such a path step by step cannot pass through a
        // missing folder. The expected result has neither "." nor ".." left in it.
        QVERIFY(write_file(_root.filePath(QStringLiteral("sub/.keep")), QByteArray()));
        AssetManager::set_root_for_testing(_root.path() + QStringLiteral("/./sub/.."));
        const auto found = AssetManager::get_path(QStringLiteral("tr.json"), QStringLiteral("assets/lang"));
        QVERIFY(found.has_value());
        QCOMPARE(*found, QDir::cleanPath(_root.filePath(QStringLiteral("lang/tr.json"))));
    }

    // Where each kind of asset is looked for, in release builds and development runs alike (this build
    // is one of the two; the lists are checked for both).
    void candidate_lists_data()
    {
        QTest::addColumn<AssetManager::Roots>("roots");
        QTest::addColumn<QString>("kind"); // "file" (name, folder), "language" (code), "icon", "font"
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QStringList>("expected");

        // In development a third place follows the folder and the root: one more assets folder
        // below the root. The release row after this one ends after two paths.
        QTest::newRow("logo, development")
            << made_up(false) << "file"
            << "logo.svg"
            << "assets"
            << QStringList{"/src/halvex/assets/logo.svg", "/src/halvex/logo.svg",
                           "/src/halvex/assets/assets/logo.svg"};
        QTest::newRow("logo, release")
            << made_up(true) << "file"
            << "logo.svg"
            << "assets" << QStringList{"/opt/bundle/assets/logo.svg", "/opt/bundle/logo.svg"};
        QTest::newRow("plain folder, development")
            << made_up(false) << "file"
            << "a.ttf"
            << "fonts"
            << QStringList{"/src/halvex/fonts/a.ttf", "/src/halvex/a.ttf", "/src/halvex/assets/fonts/a.ttf"};
        QTest::newRow("language, development")
            << made_up(false) << "language"
            << "tr"
            << ""
            << QStringList{"/src/halvex/assets/lang/tr.json", "/src/halvex/lang/tr.json",
                           "/src/halvex/tr.json", "/src/halvex/assets/assets/lang/tr.json"};
        // The first path appears twice on purpose of the comparison: the bundle's own file leads,
        // then the ordinary look-up for assets/lang starts with the same path because the asset
        // root is the bundle. Duplicates are kept, so the list has four entries, not three.
        QTest::newRow("language, release: the bundle first")
            << made_up(true) << "language"
            << "en"
            << ""
            << QStringList{"/opt/bundle/assets/lang/en.json", "/opt/bundle/assets/lang/en.json",
                           "/opt/bundle/lang/en.json", "/opt/bundle/en.json"};
        // Nine paths in four groups: two PNGs in the resource base, three look-up places for
        // logo.png, the same three for icon.png, and icon.ico last. Each logo.png of the look-up
        // thus precedes each icon.png of the look-up.
        QTest::newRow("window icon, development") << made_up(false) << "icon"
                                                  << ""
                                                  << "" << QStringList{"/home/u/work/assets/logo.png",
                                                                       "/home/u/work/assets/icon.png",
                                                                       "/src/halvex/assets/logo.png",
                                                                       "/src/halvex/logo.png",
                                                                       "/src/halvex/assets/assets/logo.png",
                                                                       "/src/halvex/assets/icon.png",
                                                                       "/src/halvex/icon.png",
                                                                       "/src/halvex/assets/assets/icon.png",
                                                                       "/home/u/work/assets/icon.ico"};
        // Two look-ups in a row for the same font: assets/fonts yields three paths, then fonts
        // yields two. The last two repeat the second and third, since dropping the "assets/"
        // prefix already led there.
        QTest::newRow("font, release")
            << made_up(true) << "font"
            << ""
            << ""
            << QStringList{"/opt/bundle/assets/fonts/Outfit-Regular.ttf",
                           "/opt/bundle/fonts/Outfit-Regular.ttf", "/opt/bundle/Outfit-Regular.ttf",
                           "/opt/bundle/fonts/Outfit-Regular.ttf", "/opt/bundle/Outfit-Regular.ttf"};
    }

    void candidate_lists()
    {
        QFETCH(AssetManager::Roots, roots);
        QFETCH(QString, kind);
        QFETCH(QString, name);
        QFETCH(QString, folder);
        QFETCH(QStringList, expected);
        QStringList paths;
        // The kind column picks the function under test. "language" uses name as the code and
        // ignores folder, "icon" and "font" ignore both, and a kind that matches none of the first
        // three is treated as a font.
        if (kind == QLatin1String("file"))
            paths = AssetManager::candidates(roots, name, folder);
        else if (kind == QLatin1String("language"))
            paths = AssetManager::language_candidates(roots, name);
        else if (kind == QLatin1String("icon"))
            paths = AssetManager::window_icon_candidates(roots);
        else
            paths = AssetManager::font_candidates(roots);
        QCOMPARE(paths, expected);
    }

    // Which language file is read, with the files that exist on disk.
    void language_file_data()
    {
        QTest::addColumn<bool>("release");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("expected"); // below the temporary folder

        QTest::newRow("release: the bundle's file")
            << true << QStringList{"bundle/assets/lang/en.json", "bundle/lang/en.json"}
            << "bundle/assets/lang/en.json";
        QTest::newRow("release: the look-up below the root")
            << true << QStringList{"bundle/lang/en.json"} << "bundle/lang/en.json";
        QTest::newRow("development: the source tree, not the bundle")
            << false << QStringList{"bundle/assets/lang/en.json", "src/en.json"} << "src/en.json";
        QTest::newRow("development: nested assets folder")
            << false << QStringList{"src/assets/assets/lang/en.json"} << "src/assets/assets/lang/en.json";
        // The nested file exists but is no candidate in a release run. Nothing is found, and the
        // expected path is the fallback assets/lang/en.json, which does not exist on disk.
        QTest::newRow("release: no nested assets folder")
            << true << QStringList{"bundle/assets/assets/lang/en.json"} << "bundle/assets/lang/en.json";
        QTest::newRow("none: the root's file all the same")
            << false << QStringList{} << "src/assets/lang/en.json";
    }

    void language_file()
    {
        QFETCH(bool, release);
        QFETCH(QStringList, files);
        QFETCH(QString, expected);
        for (const QString &file : files)
            touch(file);
        QCOMPARE(AssetManager::language_file(on_disk(release), QStringLiteral("en")),
                 _root.filePath(expected));
    }

    // The window icon: the resource base's PNGs before the look-up's, and icon.ico only after them all.
    void window_icon_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("expected"); // empty: none
        // work/assets/icon.png is second in the list and src/assets/logo.png third, so the base
        // counts for more than the name here.
        QTest::newRow("resource base first")
            << QStringList{"src/assets/logo.png", "work/assets/icon.png"} << "work/assets/icon.png";
        QTest::newRow("logo before icon") << QStringList{"src/icon.png", "src/logo.png"} << "src/logo.png";
        QTest::newRow("ico last") << QStringList{"work/assets/icon.ico", "src/icon.png"} << "src/icon.png";
        QTest::newRow("ico alone") << QStringList{"work/assets/icon.ico"} << "work/assets/icon.ico";
        // The resource base is searched below its assets folder, not directly, so work/logo.png is
        // not found.
        QTest::newRow("none") << QStringList{"work/logo.png"} << "";
    }

    void window_icon()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, expected);
        for (const QString &file : files)
            touch(file);
        const std::optional<QString> found =
            AssetManager::first_existing(AssetManager::window_icon_candidates(on_disk(false)));
        // The empty case is handled apart because joining an empty name to the root would not give
        // an empty string.
        QCOMPARE(found.value_or(QString()), expected.isEmpty() ? QString() : _root.filePath(expected));
    }

    void first_existing_is_normalised()
    {
        touch(QStringLiteral("src/lang/tr.json"));
        const QString messy = _root.path() + QStringLiteral("//src/./x/../lang/tr.json");
        // The folder x must exist for "x/.." to be resolvable on disk. The messy path then reduces
        // to src/lang/tr.json, after the missing first entry has been passed over.
        QVERIFY(QDir().mkpath(_root.filePath(QStringLiteral("src/x"))));
        QCOMPARE(AssetManager::first_existing({_root.filePath(QStringLiteral("missing")), messy}),
                 std::optional<QString>(_root.filePath(QStringLiteral("src/lang/tr.json"))));
        // An empty list gives no value.
        QVERIFY(!AssetManager::first_existing({}));
    }

    // This build is a development run: resources from the working directory, assets from the source
    // tree, until a test points the asset root elsewhere.
    void roots_of_this_run()
    {
        AssetManager::set_root_for_testing(QString());
        AssetManager::Roots roots = AssetManager::roots();
        QVERIFY(!roots.release);
        QCOMPARE(roots.bundle, QCoreApplication::applicationDirPath());
        QCOMPARE(roots.resources, QDir::currentPath());
        QCOMPARE(roots.assets, QDir::cleanPath(QStringLiteral(HALVEX_SOURCE_DIR)));
        QCOMPARE(AssetManager::resource_path(QStringLiteral("assets/fonts")),
                 QDir::currentPath() + QStringLiteral("/assets/fonts"));

        // The override moves the asset root alone; resources stay at the working directory.
        // roots() is called again because the earlier result is a copy that does not follow the
        // change.
        AssetManager::set_root_for_testing(_root.path());
        roots = AssetManager::roots();
        QCOMPARE(roots.assets, _root.path());
        QCOMPARE(AssetManager::get_root(), _root.path());
        QCOMPARE(roots.resources, QDir::currentPath());
        touch(QStringLiteral("assets/lang/tr.json"));
        QCOMPARE(AssetManager::get_path(QStringLiteral("tr.json"), QStringLiteral("assets/lang")),
                 std::optional<QString>(_root.filePath(QStringLiteral("assets/lang/tr.json"))));
    }
};

// Runs the slots under a QCoreApplication, which applicationDirPath() needs, without a GUI. The
// moc include after it is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestAssetManager)
#include "test_asset_manager.moc"
