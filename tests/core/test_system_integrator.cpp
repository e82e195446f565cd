/*
 * Switches the logon start on and off, then inspects the resulting desktop entry on disk or has
 * gio launch it. init() gives each test an empty temporary folder as XDG_CONFIG_HOME, which keeps
 * the user's own autostart folder out of it, and cleanup() removes it. Some tests go through
 * SystemIntegrator and check its console lines; others call platform::autostart_enable() directly
 * to choose program, arguments and working folder. For the launch tests a small shell script
 * writes what it received to a marker file, which the test waits for and compares.
 */
#include "core/build_config.h"
#include "core/platform/platform.h"
#include "core/system_integrator.h"
#include "support/files.h"
#include "support/stdout_capture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// The logon start on Linux: an XDG autostart entry in a private config folder.
class TestSystemIntegrator : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs init() and cleanup() around each test function, and for data-driven ones around
    // each row.
    void init();
    void cleanup();

    void register_and_unregister();
    void latest_command_wins();
    void launcher_runs_quoted_command_data();
    void launcher_runs_quoted_command();
    void logon_start_keeps_the_working_directory();
    void config_folder_data();
    void config_folder();
    void failures_data();
    void failures();
    void update_answer();

private:
    // Both paths are derived from _config and can be used only between init() and cleanup().
    QString autostart_dir() const { return _config->filePath(QStringLiteral("autostart")); }
    QString entry_path() const { return QDir(autostart_dir()).filePath(QStringLiteral("Halvex.desktop")); }

    // Owned by this object: made in init(), deleted in cleanup(), null in between.
    QTemporaryDir *_config = nullptr;
};

void TestSystemIntegrator::init()
{
    _config = new QTemporaryDir;
    QVERIFY(_config->isValid());
    qputenv("XDG_CONFIG_HOME", _config->path().toUtf8());
}

void TestSystemIntegrator::cleanup()
{
    // Deleting the object also deletes the folder with everything the test wrote into it.
    delete _config;
    _config = nullptr;
}

void TestSystemIntegrator::register_and_unregister()
{
    // The expected command is the path of this very test program in double quotes, since
    // set_autostart() registers the running application.
    const QString command = QLatin1Char('"') + QCoreApplication::applicationFilePath() + QLatin1Char('"');
    {
        StdoutCapture capture;
        QVERIFY(SystemIntegrator::set_autostart(true));
        // Enabling twice must succeed both times and print the same line again, while the folder
        // check below still finds a single entry.
        QVERIFY(SystemIntegrator::set_autostart(true));
        const QString line = QStringLiteral("[System] Auto-start ENABLED: ") + command + QLatin1Char('\n');
        QCOMPARE(capture.finish(), line + line);
    }
    // Hidden files are listed too, so a leftover temporary file with a leading dot would also fail
    // the comparison.
    QCOMPARE(QDir(autostart_dir()).entryList(QDir::Files | QDir::Hidden), QStringList{"Halvex.desktop"});
    const QStringList lines = read_text(entry_path()).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.first(), QStringLiteral("[Desktop Entry]"));
    QVERIFY(lines.contains(QStringLiteral("Type=Application")));
    QVERIFY(lines.contains(QStringLiteral("Name=Halvex")));
    // The anchor keeps keys that merely end in Exec, such as TryExec, out of the filter. Exactly
    // one line may match, with the whole command as its value.
    QCOMPARE(lines.filter(QRegularExpression(QStringLiteral("^Exec="))), QStringList{"Exec=" + command});

    {
        StdoutCapture capture;
        QVERIFY(SystemIntegrator::set_autostart(false));
        QCOMPARE(capture.finish(), QStringLiteral("[System] Auto-start DISABLED\n"));
    }
    QVERIFY(!QFile::exists(entry_path()));
    {
        // Nothing to remove: done, and nothing printed.
        StdoutCapture capture;
        QVERIFY(SystemIntegrator::set_autostart(false));
        QCOMPARE(capture.finish(), QString());
    }
}

void TestSystemIntegrator::latest_command_wins()
{
    QVERIFY(platform::autostart_enable("Halvex", {"/opt/old/halvex"}).ok);
    // The same name leads to the same file, so this call replaces the first entry. The space in
    // the path makes the quotes in the returned command necessary.
    const platform::AutostartResult result = platform::autostart_enable("Halvex", {"/opt/new place/halvex"});
    QVERIFY(result.ok);
    QCOMPARE(result.command, std::string("\"/opt/new place/halvex\""));
    QCOMPARE(QDir(autostart_dir()).entryList(QDir::Files | QDir::Hidden), QStringList{"Halvex.desktop"});
    const QString text = read_text(entry_path());
    // Counted anywhere in the text, so neither the old command nor a second key ending in Exec may
    // remain.
    QCOMPARE(text.count(QLatin1String("Exec=")), 1);
    QVERIFY(text.contains(QLatin1String("\nExec=\"/opt/new place/halvex\"\n")));
}

void TestSystemIntegrator::launcher_runs_quoted_command_data()
{
    QTest::addColumn<QString>("folder_name");
    // The slash makes two nested folders. After C++ unescaping the last part reads a\b c\"d, so
    // the path itself holds backslashes and a quote that must survive both the quoting of the
    // command and the escaping of the entry.
    QTest::newRow("quotes, dollars, backslashes")
        << QStringLiteral("My Apps/it's \"odd\" $HOME `date` a\\b c\\\"d");
    // The launcher looks the program up before it undoes the doubled "%".
    QTest::newRow("percent signs") << QStringLiteral("100% done/%u %%f 50%");
    QTest::newRow("percent and equals") << QStringLiteral("a=b/100% done");
}

// A desktop launcher reads the entry back into the very program path and arguments, however odd.
void TestSystemIntegrator::launcher_runs_quoted_command()
{
    QFETCH(QString, folder_name);
    const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
    if (gio.isEmpty())
        QSKIP("gio (libglib2.0-bin) is not installed");

    QTemporaryDir programs;
    QVERIFY(programs.isValid());
    const QString folder = programs.filePath(folder_name);
    QVERIFY(QDir().mkpath(folder));
    const QString program = QDir(folder).filePath(QStringLiteral("hal vex.sh"));
    const QString marker = programs.filePath(QStringLiteral("started"));
    // Prints its own path and then each argument on a line of its own. The text goes to a
    // temporary name first and is then renamed, so the marker appears only once it is complete and
    // the polling below can't read half of it.
    QVERIFY(write_file(program, "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > \"$HALVEX_MARKER.tmp\"\n"
                                "mv \"$HALVEX_MARKER.tmp\" \"$HALVEX_MARKER\"\n"));
    QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    const platform::AutostartResult result =
        platform::autostart_enable("Halvex", {program.toStdString(), "two words", "100% \"sure\""});
    QVERIFY2(result.ok, result.error.c_str());

    QProcess launcher;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The marker path travels in the environment, which leaves the argument list exactly as it was
    // registered.
    environment.insert(QStringLiteral("HALVEX_MARKER"), marker);
    launcher.setProcessEnvironment(environment);
    launcher.start(gio, {QStringLiteral("launch"), entry_path()});
    QVERIFY(launcher.waitForFinished(30000));
    QVERIFY2(launcher.exitCode() == 0, launcher.readAllStandardError().constData());
    // gio may exit before the script has finished, so its exit code alone doesn't show that the
    // marker exists.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), 30000);
    // An argument split at its space would show up as an extra line, and an undoubled or lost
    // percent sign as a different text.
    QCOMPARE(read_text(marker), program + QStringLiteral("\ntwo words\n100% \"sure\"\n"));
}

// The entry records the folder the program works in, and the launcher starts the program there.
void TestSystemIntegrator::logon_start_keeps_the_working_directory()
{
    QTemporaryDir top;
    QVERIFY(top.isValid());
    const QString folder = top.filePath(QStringLiteral("Çalışma alanı/a\\b $x"));
    QVERIFY(QDir().mkpath(folder));
    // The current folder belongs to the whole process. It is put back before the first check,
    // because a failing QVERIFY returns at once and would leave later tests in a folder that is
    // about to be deleted.
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(folder));
    const bool enabled = SystemIntegrator::set_autostart(true);
    QDir::setCurrent(previous);
    QVERIFY(enabled);
    const QString text = read_text(entry_path());
    // A backslash is the escape character in entry values and is therefore doubled: a\b $x is
    // stored as a\\b $x. The replacement works on a copy, since folder is needed unchanged below.
    QVERIFY2(text.contains(QStringLiteral("\nPath=") +
                           QString(folder).replace(QLatin1String("\\"), QLatin1String("\\\\")) +
                           QLatin1Char('\n')),
             qPrintable(text));

    const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
    if (gio.isEmpty())
        QSKIP("gio (libglib2.0-bin) is not installed");
    const QString program = top.filePath(QStringLiteral("where.sh"));
    const QString marker = top.filePath(QStringLiteral("started"));
    QVERIFY(write_file(
        program, "#!/bin/sh\npwd > \"$HALVEX_MARKER.tmp\"\nmv \"$HALVEX_MARKER.tmp\" \"$HALVEX_MARKER\"\n"));
    QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // Overwrites the entry made above with one for the script, this time naming the working folder
    // explicitly.
    QVERIFY(platform::autostart_enable("Halvex", {program.toStdString()}, folder.toStdString()).ok);

    // Started from elsewhere, as a desktop session starts it.
    QProcess launcher;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HALVEX_MARKER"), marker);
    launcher.setProcessEnvironment(environment);
    // With the launcher in the root folder, the script can't simply inherit the expected folder;
    // it has to come from the entry.
    launcher.setWorkingDirectory(QDir::rootPath());
    launcher.start(gio, {QStringLiteral("launch"), entry_path()});
    QVERIFY(launcher.waitForFinished(30000));
    QVERIFY2(launcher.exitCode() == 0, launcher.readAllStandardError().constData());
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), 30000);
    QCOMPARE(read_text(marker), folder + QLatin1Char('\n'));
}

void TestSystemIntegrator::config_folder_data()
{
    QTest::addColumn<QString>("config_home"); // "<temp>" stands for an absolute folder
    QTest::addColumn<QString>("expected");    // relative to the temporary folder

    QTest::newRow("set") << QStringLiteral("<temp>/cfg") << QStringLiteral("cfg/autostart/Halvex.desktop");
    QTest::newRow("unset") << QString() << QStringLiteral("home/.config/autostart/Halvex.desktop");
    // A relative value is treated as if the variable were not set, hence the same expected path as
    // in the row above.
    QTest::newRow("relative") << QStringLiteral("cfg")
                              << QStringLiteral("home/.config/autostart/Halvex.desktop");
}

void TestSystemIntegrator::config_folder()
{
    QFETCH(QString, config_home);
    QFETCH(QString, expected);

    QTemporaryDir top;
    QVERIFY(top.isValid());
    const QByteArray home = qgetenv("HOME");
    // HOME decides the fallback folder, so it too is moved into the temporary folder.
    // XDG_CONFIG_HOME needs no restoring here, as init() sets it before the next test.
    qputenv("HOME", top.filePath(QStringLiteral("home")).toUtf8());
    if (config_home.isEmpty())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", config_home.replace(QLatin1String("<temp>"), top.path()).toUtf8());

    // Results are collected first and checked only after HOME is restored, since a failing check
    // would skip the restoring. The file has to be looked for before the second call removes it.
    const bool enabled = SystemIntegrator::set_autostart(true);
    const bool written = QFile::exists(top.filePath(expected));
    const bool disabled = SystemIntegrator::set_autostart(false);
    const bool removed = !QFile::exists(top.filePath(expected));
    qputenv("HOME", home);
    QVERIFY(enabled);
    QVERIFY(written);
    QVERIFY(disabled);
    QVERIFY(removed);
}

void TestSystemIntegrator::failures_data()
{
    QTest::addColumn<bool>("enable");
    QTest::newRow("register") << true;
    QTest::newRow("unregister") << false;
}

void TestSystemIntegrator::failures()
{
    QFETCH(bool, enable);

    // Both obstacles hold whatever rights the test runs with; mere file permissions would not stop
    // root.
    if (enable) {
        // The autostart folder cannot be made: a file is in its place.
        QVERIFY(write_file(autostart_dir(), "not a folder"));
    } else {
        // The entry cannot be removed: a folder with content is in its place.
        QVERIFY(QDir().mkpath(entry_path() + QStringLiteral("/inside")));
    }
    StdoutCapture capture;
    QVERIFY(!SystemIntegrator::set_autostart(enable));
    const QString printed = capture.finish();
    const QString prefix = QStringLiteral("[System] Failed to change autostart: ");
    // One line break means one message: a failure must not also print the ENABLED or DISABLED
    // line.
    QVERIFY2(printed.startsWith(prefix) && printed.count(u'\n') == 1, qPrintable(printed));
    QVERIFY2(!printed.mid(prefix.size()).trimmed().isEmpty(), "the error text is missing");
}

void TestSystemIntegrator::update_answer()
{
    const Record answer = SystemIntegrator::check_updates();
    // Compares the whole dumped text, so the order of the three members and the absence of spaces
    // are part of the expectation.
    QCOMPARE(QString::fromStdString(answer.dump()),
             QStringLiteral("{\"available\":false,\"version\":\"1.0.0\",\"url\":\"") +
                 QString::fromUtf8(build_config::releases_url) + QStringLiteral("\"}"));
}

QTEST_GUILESS_MAIN(TestSystemIntegrator)
#include "test_system_integrator.moc"
