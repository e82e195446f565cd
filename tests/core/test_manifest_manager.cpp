/*
 * Checks how folders under the systems root become installed apps, how halvex.json is merged with
 * default values, and what an uninstall removes from disk and from the deployment registry. Tests
 * create apps as ordinary folders, register deployments through DeploymentInjector, and then
 * compare what ManifestManager, the registry and the file system report. Each test gets its own
 * TempWorkdir, so nothing carries over between them. The registry is opened as deployments.json by
 * relative name, so the tests rely on the process working directory being the one that
 * DeploymentInjector writes to.
 */
#include "core/manifest_manager.h"

#include "core/deployment_injector.h"
#include "core/halvex_error.h"

#include "support/files.h"
#include "support/temp_workdir.h"
#include "support/undeletable_entry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <memory>

namespace {

// The "<absent>" fallback keeps a missing key apart from an empty text: a description of "" passes
// a comparison with QString(), a missing one does not.
QString text(const Record &record, const char *key)
{
    return record_text(record, key, QStringLiteral("<absent>"));
}

// Only name and path vary, since the uninstall tests tell records apart by path; the other fields
// are fixed filler. The texts go in as UTF-8, the encoding the JSON library expects in its
// strings.
DeploymentRecord deployment(const QString &name, const QString &path)
{
    DeploymentRecord record = DeploymentRecord::object();
    record["name"] = to_utf8(name);
    record["path"] = to_utf8(path);
    record["port"] = "8000";
    record["runtime"] = "PHP Native";
    record["doc_root"] = "/";
    record["status"] = "stopped";
    return record;
}

// Keeps the registry's order, so comparing the result with a list checks the order of the records
// too.
QStringList paths(const QList<DeploymentRecord> &records)
{
    QStringList result;
    for (const DeploymentRecord &record : records)
        result << text(record, "path");
    return result;
}

} // namespace

class TestManifestManager : public QObject {
    Q_OBJECT

    std::unique_ptr<TempWorkdir> _dir;

    // Only joins strings and creates nothing. A name may hold further steps, such as "app/sub", to
    // reach below an app folder.
    QString app_folder(const QString &name) const { return _dir->systems_root() + u'/' + name; }

    // Searches by folder_name because metadata can replace id and name. Returns an empty record
    // when no app matches, so the caller's field checks fail instead of reading another app.
    InstalledApp app_named(const QString &folder)
    {
        for (const InstalledApp &app : ManifestManager::get_installed_apps()) {
            if (text(app, "folder_name") == folder)
                return app;
        }
        return InstalledApp();
    }

private slots:
    // Qt Test calls this before every test function and every data row, so each row starts without
    // a systems root.
    void init()
    {
        _dir = std::make_unique<TempWorkdir>();
        QVERIFY(_dir->is_valid());
    }

    // Releasing here keeps two work directories from overlapping: the assignment in init() would
    // build the new one before destroying the old.
    void cleanup() { _dir.reset(); }

    void systems_root_is_created_beside_the_working_directory()
    {
        QVERIFY(!QFileInfo::exists(_dir->systems_root()));
        // This scan is the call that creates the folder: the line before proves it absent, the
        // next one proves it there.
        QCOMPARE(ManifestManager::scan_systems(), QStringList());
        QVERIFY(QFileInfo(_dir->systems_root()).isDir());
        QCOMPARE(ManifestManager::get_systems_root(), QDir::cleanPath(_dir->systems_root()));
        QVERIFY(ManifestManager::get_installed_apps().isEmpty());
    }

    void only_folders_are_applications()
    {
        QDir().mkpath(app_folder(QStringLiteral("alpha")));
        QDir().mkpath(app_folder(QStringLiteral(".hidden")));
        // The JSON file lies three levels down, so "beta" counts because it is a folder and not
        // because of any metadata.
        QVERIFY(write_file(app_folder(QStringLiteral("beta/deep/nested/halvex.json")), "{}"));
        QVERIFY(write_file(app_folder(QStringLiteral("plain.txt")), "not an app"));
        // A name the installer refuses is no application either.
        QDir().mkpath(app_folder(QStringLiteral("app:v2")));

        QStringList scanned = ManifestManager::scan_systems();
        // Sorted because the test makes no demand on scan order; "." comes before the letters,
        // which puts ".hidden" first.
        scanned.sort();
        QCOMPARE(scanned, (QStringList{".hidden", "alpha", "beta"}));
        // Five entries were made; the plain file and the refused "app:v2" fall away, leaving
        // three.
        QCOMPARE(ManifestManager::get_installed_apps().size(), 3);
        QVERIFY(ManifestManager::is_app_installed(QStringLiteral("alpha")));
        QVERIFY(!ManifestManager::is_app_installed(QStringLiteral("plain.txt")));
        QVERIFY(!ManifestManager::is_app_installed(QStringLiteral("gamma")));
    }

    void defaults_without_usable_metadata_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QByteArray>("metadata"); // empty: no file
        QTest::addColumn<QString>("name");
        // The default name is the folder name with its first letter in upper case and the rest in
        // lower case: "myTOOL" becomes "Mytool".
        QTest::newRow("no file") << "myTOOL" << QByteArray() << "Mytool";
        QTest::newRow("invalid json") << "broken" << QByteArray("{\"name\": ") << "Broken";
        QTest::newRow("not an object") << "list" << QByteArray("[1, 2]") << "List";
        // The bytes fc and fe are not valid UTF-8, so the whole file is set aside and the name
        // comes from the folder, not from a garbled text.
        QTest::newRow("not utf-8") << "latin" << QByteArray("{\"name\": \"G\xfcne\xfe\"}") << "Latin";
        QTest::newRow("non-ascii folder") << "ÇALIŞMA" << QByteArray() << "Çalişma";
    }

    void defaults_without_usable_metadata()
    {
        QFETCH(QString, folder);
        QFETCH(QByteArray, metadata);
        QFETCH(QString, name);
        // Needed for the rows without metadata, where no file is written that could bring the
        // folder into being.
        QDir().mkpath(app_folder(folder));
        if (!metadata.isEmpty())
            QVERIFY(write_file(app_folder(folder) + QStringLiteral("/halvex.json"), metadata));

        const InstalledApp app = app_named(folder);
        QStringList keys;
        for (const auto &item : app.items())
            keys << QString::fromStdString(item.key());
        // Compared in order, and the order is not alphabetical, so the record type has to keep
        // keys as they were inserted.
        QCOMPARE(keys, (QStringList{"id", "folder_name", "name", "description", "category", "local_path"}));
        QCOMPARE(text(app, "id"), folder);
        QCOMPARE(text(app, "name"), name);
        QCOMPARE(text(app, "description"), QString());
        QCOMPARE(text(app, "category"), QStringLiteral("Tool"));
        QCOMPARE(text(app, "local_path"), QDir::cleanPath(app_folder(folder)));
    }

    // Covers each way a field can merge: id and name replace the defaults, category keeps its
    // default, author and tags are added, and folder_name stays the real folder although the file
    // says "other".
    void metadata_is_laid_over_the_defaults()
    {
        QVERIFY(write_file(
            app_folder(QStringLiteral("mytool")) + QStringLiteral("/halvex.json"),
            QStringLiteral(
                "{\n    \"id\": 42,\n    \"name\": \"Güneş Paneli\",\n    \"folder_name\": \"other\",\n"
                "    \"author\": \"Ayşe\",\n    \"tags\": [\"php\"]\n}")
                .toUtf8()));
        const InstalledApp app = app_named(QStringLiteral("mytool"));
        // The number 42 must stay a number; the default id is a text, and the overlay does not
        // convert to it.
        QVERIFY(app["id"] == Record(42));
        QCOMPARE(text(app, "folder_name"), QStringLiteral("mytool"));
        QCOMPARE(text(app, "name"), QStringLiteral("Güneş Paneli"));
        QCOMPARE(text(app, "category"), QStringLiteral("Tool"));
        QCOMPARE(text(app, "author"), QStringLiteral("Ayşe"));
        QVERIFY(app["tags"] == Record::parse("[\"php\"]"));
        QVERIFY(text(app, "local_path").endsWith(QStringLiteral("/mytool")));
    }

    void systems_root_that_cannot_be_made_fails_with_the_system_text()
    {
        // With a plain file already holding the name, the folder cannot be created, so the call
        // has to throw.
        QFile blocker(_dir->systems_root());
        QVERIFY(blocker.open(QIODevice::WriteOnly)); // a plain file where the folder should be
        blocker.close();
        try {
            ManifestManager::get_installed_apps();
            QFAIL("a systems root that is a plain file was accepted");
        } catch (const HalvexError &error) {
            QVERIFY2(error.message().endsWith(QDir::toNativeSeparators(_dir->systems_root())),
                     qPrintable(error.message()));
            // A leading ": " would mean that the system's own error text in front of the path was
            // empty.
            QVERIFY2(!error.message().startsWith(QStringLiteral(": ")), qPrintable(error.message()));
        }
    }

    void names_that_leave_the_systems_root_are_never_installed_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("parent") << "..";
        QTest::newRow("self") << ".";
        // Joined to the root, an empty name would mean the systems root itself, and so every app
        // in it.
        QTest::newRow("empty") << "";
        // Points at the working directory, which really exists beside the systems root.
        QTest::newRow("climbing") << "../work";
        QTest::newRow("nested") << "app/sub";
        // Refused on every platform, also where a backslash is an ordinary character in a file
        // name.
        QTest::newRow("backslash") << "..\\work";
        QTest::newRow("absolute") << "/tmp";
        QTest::newRow("colon") << "app:v2";
    }

    void names_that_leave_the_systems_root_are_never_installed()
    {
        QFETCH(QString, name);
        // Real targets are put in place for several of the names, so the refusal must come from
        // the name and not from a missing folder. The checks at the end show that nothing was
        // deleted on the way.
        QVERIFY(write_file(app_folder(QStringLiteral("app/sub/file.txt")), "x"));
        QVERIFY(write_file(_dir->work() + QStringLiteral("/keep.txt"), "x"));
        QDir().mkpath(app_folder(QStringLiteral("app:v2")));
        QVERIFY(!ManifestManager::is_app_installed(name));
        QVERIFY(!ManifestManager::uninstall_app(name));
        QVERIFY(QFileInfo::exists(app_folder(QStringLiteral("app/sub/file.txt"))));
        QVERIFY(QFileInfo::exists(_dir->work() + QStringLiteral("/keep.txt")));
        QVERIFY(QFileInfo::exists(app_folder(QStringLiteral("app:v2"))));
    }

    void uninstall_drops_only_deployments_inside_the_app()
    {
        QVERIFY(write_file(app_folder(QStringLiteral("app")) + QStringLiteral("/index.php"), "x"));
        ManifestManager::get_systems_root();
        const QString elsewhere = _dir->path(QStringLiteral("deployed"));
        // Copies the app to a folder outside the systems root and adds the first of the four
        // registry records.
        DeploymentInjector::deploy(QStringLiteral("app"), elsewhere, QStringLiteral("PHP Native"),
                                   QStringLiteral("8000"), QString());
        // The same folder written three ways: relative, with a "." step, and absolute.
        DeploymentInjector::register_deployment(
            deployment(QStringLiteral("app"), QStringLiteral("../sistemler/app")));
        // Names the app folder itself, but only once the "." step is cleaned away; comparing the
        // raw texts would miss it.
        DeploymentInjector::register_deployment(
            deployment(QStringLiteral("app"), _dir->systems_root() + QStringLiteral("/./app")));
        // This path lies below the app folder, and its record is expected to stay: the records
        // dropped are those whose path resolves to the app folder itself.
        DeploymentInjector::register_deployment(
            deployment(QStringLiteral("app"), app_folder(QStringLiteral("app/sub"))));

        QVERIFY(ManifestManager::uninstall_app(QStringLiteral("app")));

        QVERIFY(!QFileInfo::exists(app_folder(QStringLiteral("app"))));
        // Of four records, the relative one and the one with the "." step are gone; the remaining
        // two keep their order.
        QCOMPARE(paths(DeploymentInjector::get_deployments()),
                 (QStringList{elsewhere, app_folder(QStringLiteral("app/sub"))}));
        QVERIFY(QFileInfo::exists(elsewhere + QStringLiteral("/index.php")));
        QVERIFY(QFileInfo::exists(elsewhere + QStringLiteral("/manifest.json")));
        QVERIFY(!ManifestManager::is_app_installed(QStringLiteral("app")));
    }

    void uninstall_of_a_missing_folder()
    {
        ManifestManager::get_systems_root();
        DeploymentInjector::register_deployment(deployment(QStringLiteral("x"), QStringLiteral("somewhere")));
        // Read inside a lambda that runs at once, so the file is closed again before the uninstall
        // could rewrite it.
        const QByteArray registry = [] {
            QFile file(QStringLiteral("deployments.json"));
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        QVERIFY(!ManifestManager::uninstall_app(QStringLiteral("gone")));
        QFile file(QStringLiteral("deployments.json"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // With no matching record, the registry must be the same byte for byte.
        QCOMPARE(file.readAll(), registry);

        // A record whose path is that missing folder is still dropped.
        DeploymentInjector::register_deployment(
            deployment(QStringLiteral("gone"), app_folder(QStringLiteral("gone"))));
        // The result speaks of the folder alone: it is false because there was none to remove,
        // even though a record is dropped.
        QVERIFY(!ManifestManager::uninstall_app(QStringLiteral("gone")));
        QCOMPARE(paths(DeploymentInjector::get_deployments()), QStringList{QStringLiteral("somewhere")});
    }

    void uninstall_keeps_what_links_point_at()
    {
        QVERIFY(write_file(_dir->path(QStringLiteral("outside/precious.txt")), "precious"));
        QVERIFY(write_file(app_folder(QStringLiteral("app")) + QStringLiteral("/index.php"), "x"));
        // Makes app/data a link to the outside folder. Removing the app must delete the link
        // without following it, or precious.txt would be lost.
        QVERIFY(QFile::link(_dir->path(QStringLiteral("outside")), app_folder(QStringLiteral("app/data"))));
        QVERIFY(ManifestManager::uninstall_app(QStringLiteral("app")));
        QVERIFY(!QFileInfo::exists(app_folder(QStringLiteral("app"))));
        QVERIFY(QFileInfo::exists(_dir->path(QStringLiteral("outside/precious.txt"))));
    }

    void uninstall_that_fails_part_way_reports_it()
    {
        QVERIFY(write_file(app_folder(QStringLiteral("app")) + QStringLiteral("/index.php"), "x"));
        // Lives until the test returns, so it is gone before cleanup() releases the work
        // directory.
        UndeletableEntry lock(app_folder(QStringLiteral("app")));
        if (!lock.is_locked())
            QSKIP("this file system cannot make an entry undeletable");
        // A partial failure throws, while false is the answer for a missing folder or a refused
        // name, so callers can tell them apart.
        QVERIFY_THROWS_EXCEPTION(HalvexError, ManifestManager::uninstall_app(QStringLiteral("app")));
        QVERIFY(ManifestManager::is_app_installed(QStringLiteral("app")));
    }
};

QTEST_GUILESS_MAIN(TestManifestManager)
#include "test_manifest_manager.moc"
