/*
 * Checks how the program picks its working directory: where the data home lies, whether a start is
 * sent to the work folder below it, and what happens on disk once that choice is applied. A last
 * test covers how an installed program is told from one in a build tree, by comparing its own
 * folder with the install folder. The tests share one temporary folder, the process's working
 * directory and XDG_DATA_HOME, so init and cleanup reset all three around each test and each data
 * row.
 */
#include "core/data_folder.h"
#include "core/run_mode.h"
#include "core/systems_root.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

// The installed program's working directory (the user's data folder) and how the program knows that
// it is the installed one.
class TestDataFolder : public QObject {
    Q_OBJECT

    QTemporaryDir _top;
    QString _start; // the working directory each test starts in

    // Changes the variable for this process only. An empty or null value sets it to an empty
    // string, which is a different case from the "<unset>" marker that removes it; the rows of
    // data_home need both.
    static void set_data_home(const QString &value)
    {
        if (value == QLatin1String("<unset>"))
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", value.toUtf8());
    }

private slots:
    // Runs before each test function and, for a data-driven one, before each row. The variable is
    // removed so that a value from the developer's session cannot reach a test.
    void init()
    {
        QVERIFY(_top.isValid());
        _start = _top.filePath(QStringLiteral("start"));
        // cleanup deletes the whole temporary folder, so from the second run on this makes that
        // folder again as well as "start"; isValid() above only tells that it was made at
        // construction.
        QVERIFY(QDir().mkpath(_start));
        QVERIFY(QDir::setCurrent(_start));
        qunsetenv("XDG_DATA_HOME");
    }

    void cleanup()
    {
        qunsetenv("XDG_DATA_HOME");
        // The working directory lies inside the folder about to be removed; without this the
        // process would be left in a directory that no longer exists.
        QDir::setCurrent(QDir::homePath());
        QDir(_top.path()).removeRecursively();
    }

    void data_home_data()
    {
        QTest::addColumn<QString>("xdg_data_home"); // "<unset>": not set; "<top>/" is the test folder
        QTest::addColumn<QString>("expected");      // "~/" is the home folder
        QTest::newRow("unset") << QStringLiteral("<unset>") << QStringLiteral("~/.local/share");
        QTest::newRow("empty") << QString() << QStringLiteral("~/.local/share");
        QTest::newRow("absolute") << QStringLiteral("<top>/veri") << QStringLiteral("<top>/veri");
        QTest::newRow("relative is ignored") << QStringLiteral("veri") << QStringLiteral("~/.local/share");
    }

    void data_home()
    {
        QFETCH(QString, xdg_data_home);
        QFETCH(QString, expected);
        // Turns the placeholders of the rows into real paths, which are known only at run time.
        // mid(1) drops the "~" and keeps the slash, so "~/.local/share" becomes the home folder
        // followed by "/.local/share".
        const auto expand = [this](QString text) {
            text.replace(QStringLiteral("<top>"), _top.path());
            if (text.startsWith(QLatin1String("~/")))
                text = QDir::homePath() + text.mid(1);
            return text;
        };
        set_data_home(expand(xdg_data_home));
        QCOMPARE(data_folder::data_home(), expand(expected));
        QCOMPARE(data_folder::work_folder(QStringLiteral("halvex")),
                 expand(expected) + QStringLiteral("/halvex/work"));
    }

    void start_folder_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<bool>("data_folder"); // false: the working directory stays
        QTest::newRow("installed, from the menu") << QStringList{"halvex"} << true << true;
        QTest::newRow("installed, told a folder")
            << QStringList{"halvex", "--workdir", "/srv/apps"} << true << false;
        // With no value after it the option names no folder, so the start counts as one from the
        // menu.
        QTest::newRow("installed, option without a folder")
            << QStringList{"halvex", "--workdir"} << true << true;
        QTest::newRow("installed, other arguments")
            << QStringList{"halvex", "-platform", "xcb"} << true << true;
        QTest::newRow("build tree") << QStringList{"halvex"} << false << false;
        QTest::newRow("build tree, told a folder")
            << QStringList{"halvex", "--workdir", "/srv/apps"} << false << false;
    }

    void start_folder()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, installed);
        // This local has the name of the namespace. The call below still finds the function,
        // because a name before "::" is looked up among namespaces, types and templates only.
        QFETCH(bool, data_folder);
        set_data_home(_top.filePath(QStringLiteral("veri")));
        const std::optional<QString> folder =
            data_folder::start_folder(arguments, installed, QStringLiteral("halvex"));
        QCOMPARE(folder.has_value(), data_folder);
        if (data_folder)
            QCOMPARE(*folder, _top.filePath(QStringLiteral("veri/halvex/work")));
    }

    // Started from the menu the program is in the home folder; it makes the data folder and works
    // there, so the apps folder is beside it in the data folder, not beside the home folder.
    void the_installed_program_works_in_the_data_folder()
    {
        set_data_home(_top.filePath(QStringLiteral("Ayşe'nin verisi")));
        QVERIFY(data_folder::apply({QStringLiteral("halvex")}, true, QStringLiteral("halvex")));
        const QString work = _top.filePath(QStringLiteral("Ayşe'nin verisi/halvex/work"));
        QVERIFY(QFileInfo(work).isDir());
        QCOMPARE(QDir::currentPath(), work);
        // The root is asked for after the move and lies beside the working directory: from
        // halvex/work it is halvex/sistemler.
        QCOMPARE(SystemsRoot::path(), _top.filePath(QStringLiteral("Ayşe'nin verisi/halvex/sistemler")));
    }

    void an_existing_data_folder_is_kept()
    {
        set_data_home(_top.filePath(QStringLiteral("veri")));
        const QString work = _top.filePath(QStringLiteral("veri/halvex/work"));
        QVERIFY(QDir().mkpath(work));
        QFile registry(work + QStringLiteral("/deployments.json"));
        QVERIFY(registry.open(QIODevice::WriteOnly));
        QCOMPARE(registry.write("[]"), 2);
        registry.close();
        QVERIFY(data_folder::apply({QStringLiteral("halvex")}, true, QStringLiteral("halvex")));
        QCOMPARE(QDir::currentPath(), work);
        QVERIFY(registry.open(QIODevice::ReadOnly));
        QCOMPARE(registry.readAll(), QByteArray("[]"));
    }

    void other_starts_stay_where_they_are_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("installed");
        QTest::newRow("build tree") << QStringList{"halvex"} << false;
        QTest::newRow("installed, told a folder") << QStringList{"halvex", "--workdir", "/srv/apps"} << true;
    }

    // apply returns true here although it moves nowhere: true means that nothing failed, not that
    // the data folder was entered. The last check shows that not even the data home is created.
    void other_starts_stay_where_they_are()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, installed);
        set_data_home(_top.filePath(QStringLiteral("veri")));
        QVERIFY(data_folder::apply(arguments, installed, QStringLiteral("halvex")));
        QCOMPARE(QDir::currentPath(), _start);
        QVERIFY(!QFileInfo::exists(_top.filePath(QStringLiteral("veri"))));
    }

    // A data folder that cannot be made (a file is in the way) is said on the console; the program
    // stays where it started.
    void a_folder_that_cannot_be_made_is_reported()
    {
        QFile blocker(_top.filePath(QStringLiteral("veri")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        set_data_home(blocker.fileName());
        const bool entered = data_folder::apply({QStringLiteral("halvex")}, true, QStringLiteral("halvex"));
        QVERIFY(!entered);
        QCOMPARE(QDir::currentPath(), _start);
    }

    void install_folder_data()
    {
        QTest::addColumn<QString>("app_dir");     // below the test folder
        QTest::addColumn<QString>("install_dir"); // "/x": below the test folder; else relative
        QTest::addColumn<bool>("installed");
        QTest::newRow("the install folder")
            << QStringLiteral("usr/bin") << QStringLiteral("/usr/bin") << true;
        QTest::newRow("written with a trailing slash")
            << QStringLiteral("usr/bin") << QStringLiteral("/usr/bin/") << true;
        // "bin" is a link to "usr/bin", so the two texts differ and match only once links are
        // resolved.
        QTest::newRow("through a link (merged /usr)")
            << QStringLiteral("usr/bin") << QStringLiteral("/bin") << true;
        QTest::newRow("a build folder") << QStringLiteral("build") << QStringLiteral("/usr/bin") << false;
        QTest::newRow("a folder inside it")
            << QStringLiteral("usr/bin/sub") << QStringLiteral("/usr/bin") << false;
        QTest::newRow("per user, below the data home")
            << QStringLiteral("veri/Programs/Halvex") << QStringLiteral("Programs/Halvex") << true;
        QTest::newRow("per user, elsewhere")
            << QStringLiteral("build") << QStringLiteral("Programs/Halvex") << false;
        QTest::newRow("two missing folders")
            << QStringLiteral("gone/a") << QStringLiteral("/gone/b") << false;
        // Equal texts do not count when the folder does not exist; with the row above, this keeps
        // paths that resolve to nothing from matching.
        QTest::newRow("the same missing folder")
            << QStringLiteral("gone/a") << QStringLiteral("/gone/a") << false;
        QTest::newRow("no install folder") << QStringLiteral("usr/bin") << QString() << false;
    }

    void install_folder()
    {
        QFETCH(QString, app_dir);
        QFETCH(QString, install_dir);
        QFETCH(bool, installed);
        const QDir top(_top.path());
        // cleanup empties the test folder after every row, so the tree and the link are built
        // again each time; making "usr/bin/sub" makes "usr/bin" with it.
        for (const QString &folder :
             {QStringLiteral("usr/bin/sub"), QStringLiteral("build"), QStringLiteral("veri/Programs/Halvex")})
            QVERIFY(top.mkpath(folder));
        QVERIFY(QFile::link(QStringLiteral("usr/bin"), top.filePath(QStringLiteral("bin"))));
        // An absolute row is moved below the test folder. A relative one is passed as it is, and
        // the function has to look for it below the data home given as its third argument.
        const QString install =
            install_dir.startsWith(u'/') ? _top.path() + install_dir : install_dir; // relative stays relative
        QCOMPARE(
            run_mode::is_install_folder(top.filePath(app_dir), install, top.filePath(QStringLiteral("veri"))),
            installed);
    }
};

QTEST_GUILESS_MAIN(TestDataFolder)
#include "test_data_folder.moc"
