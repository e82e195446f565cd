/*
 * Checks which values reach the disk, which wait in memory and which go to the credential store,
 * by comparing this process with freshly started copies of itself. main() picks the role: with an
 * action in the environment the program performs it, prints key=value lines and exits; otherwise
 * it runs the tests, which start such children through probe(). Parent and children share one
 * settings file and one credential entry, so a child sees only what has already been written
 * there.
 */
#include "core/credential_store.h"
#include "core/settings_manager.h"

#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTest>

#include <cstdio>

// The settings live for the whole process, so behaviour across restarts is checked by running this
// program again as a child in "probe" mode: HALVEX_SETTINGS_PROBE names one action.
namespace {

// The child's side of probe(). An unknown action prints nothing and exits with 2; probe() does not
// look at the exit code, so the caller just gets an empty map.
int run_probe(const QByteArray &action)
{
    SettingsManager &settings = SettingsManager::get();
    QTextStream out(stdout);
    if (action == "read") {
        // The setup and tray flags are streamed as 0 or 1, while boot goes through
        // QVariant::toString() and reads true or false. The tests compare with exactly these
        // texts.
        out << "setup=" << settings.is_setup_completed() << '\n'
            << "user=" << settings.get_user() << '\n'
            << "role=" << settings.get_role() << '\n'
            << "tray=" << settings.get_minimize_to_tray() << '\n'
            << "language="
            << settings.get_setting(QStringLiteral("language"), QStringLiteral("tr")).toString() << '\n'
            << "boot_type=" << settings.get_setting(QStringLiteral("start_on_boot")).typeName() << '\n'
            << "boot=" << settings.get_setting(QStringLiteral("start_on_boot"), false).toString() << '\n';
        return 0;
    }
    if (action == "save_auth") {
        // The name has a letter outside ASCII, so reading it back also checks the encoding through
        // the file and the pipe.
        settings.save_auth(QStringLiteral("Ayşe"), QStringLiteral("Operator"),
                           QStringLiteral("probe-token-123"));
        return 0;
    }
    return 2;
}

// Has to match the name under which SettingsManager keeps the token. With another name, the check
// that clear() removed the token would hold without proving anything.
QString service_name()
{
    return SettingsManager::organisation() + QLatin1Char('/') + SettingsManager::application();
}

// Reads the bytes on disk, past anything SettingsManager still holds in memory. A file that can't
// be opened counts as empty.
QByteArray ini_content()
{
    QFile file(SettingsManager::get().file_name());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs this executable again with the given action and returns what it printed. `env` replaces the
// child's whole environment, so callers start from the system one and change single entries. Only
// standard output is collected.
QMap<QString, QString> probe(const QByteArray &action,
                             const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment(),
                             QByteArray *raw_output = nullptr)
{
    QProcess child;
    QProcessEnvironment child_env = env;
    child_env.insert(QStringLiteral("HALVEX_SETTINGS_PROBE"), QString::fromLatin1(action));
    child.setProcessEnvironment(child_env);
    child.start(QCoreApplication::applicationFilePath(), {});
    // After a failed start or 30 seconds the map is empty and raw_output stays untouched;
    // QProcess's destructor ends a child that is still running.
    if (!child.waitForFinished(30000))
        return {};
    const QByteArray output = child.readAllStandardOutput();
    if (raw_output)
        *raw_output = output;
    QMap<QString, QString> values;
    for (const QByteArray &line : output.split('\n')) {
        const int eq = line.indexOf('=');
        // Splits at the first '=' only: "user=a=b" gives "user" the value "a=b". Lines without '='
        // or without a key are skipped.
        if (eq > 0)
            values.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
    }
    return values;
}

} // namespace

class TestSettingsManager : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each slot, so neither values nor a token from an earlier slot
    // carry over.
    void init() { SettingsManager::get().clear(); }

    void fresh_profile_defaults()
    {
        const auto values = probe("read");
        QCOMPARE(values.value(QStringLiteral("setup")), QStringLiteral("0"));
        QCOMPARE(values.value(QStringLiteral("user")), QStringLiteral("Demo User"));
        QCOMPARE(values.value(QStringLiteral("role")), QStringLiteral("Administrator"));
        QCOMPARE(values.value(QStringLiteral("tray")), QStringLiteral("0"));
        // This default is the fallback run_probe() passes to get_setting(), so it shows that no
        // language is stored.
        QCOMPARE(values.value(QStringLiteral("language")), QStringLiteral("tr"));
    }

    void file_is_per_run_mode()
    {
        SettingsManager &settings = SettingsManager::get();
        QCOMPARE(SettingsManager::application(), QStringLiteral("Halvex_Dev"));
        QVERIFY2(settings.file_name().endsWith(QStringLiteral("/Kormen/Halvex_Dev.ini")),
                 qPrintable(settings.file_name()));

        // A release build's file is another file: what it holds is not seen here.
        QSettings release(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Kormen"),
                          QStringLiteral("Halvex_Release"));
        QVERIFY(release.fileName() != settings.file_name());
        release.setValue(QStringLiteral("user_name"), QStringLiteral("Release User"));
        // QSettings may hold a change back; the child can only prove that it ignores this value
        // once it is on disk.
        release.sync();
        QCOMPARE(probe("read").value(QStringLiteral("user")), QStringLiteral("Demo User"));
        // init() clears only this build's own file, so the other one is emptied here.
        release.clear();
        release.sync();
    }

    void immediate_and_deferred_writes()
    {
        SettingsManager &settings = SettingsManager::get();
        settings.set_setup_completed(true);
        settings.set_minimize_to_tray(true);
        QVERIFY(settings.is_setup_completed());
        QVERIFY(settings.get_minimize_to_tray());
        // Not yet on disk: another process still sees the defaults.
        QVERIFY(!ini_content().contains("setup_complete"));
        // waitForFinished() in probe() blocks without running this process's event loop, so the
        // deferred write can't happen in the meantime.
        QCOMPARE(probe("read").value(QStringLiteral("setup")), QStringLiteral("0"));

        settings.set_setting(QStringLiteral("language"), QStringLiteral("en"));
        // set_setting writes the file at once, taking the pending values along.
        const auto values = probe("read");
        QCOMPARE(values.value(QStringLiteral("language")), QStringLiteral("en"));
        QCOMPARE(values.value(QStringLiteral("setup")), QStringLiteral("1"));
        QCOMPARE(values.value(QStringLiteral("tray")), QStringLiteral("1"));
    }

    void deferred_write_reaches_disk_from_event_loop()
    {
        SettingsManager &settings = SettingsManager::get();
        settings.set_setup_completed(true);
        QVERIFY(!ini_content().contains("setup_complete"));
        // The macro runs the event loop between its checks, which gives the deferred write its
        // chance; a plain QVERIFY would look once and fail.
        QTRY_VERIFY_WITH_TIMEOUT(ini_content().contains("setup_complete=true"), 10000);
    }

    // The INI format holds only text, so the type given to set_setting() is lost for the next
    // process. Readers have to convert, as with toBool(), rather than rely on the stored type.
    void boolean_setting_reads_back_as_text_in_new_process()
    {
        SettingsManager::get().set_setting(QStringLiteral("start_on_boot"), true);
        const auto values = probe("read");
        QCOMPARE(values.value(QStringLiteral("boot_type")), QStringLiteral("QString"));
        QCOMPARE(values.value(QStringLiteral("boot")), QStringLiteral("true"));
    }

    void token_goes_to_credential_store_not_file()
    {
        QByteArray output;
        const auto values = probe("save_auth", QProcessEnvironment::systemEnvironment(), &output);
        Q_UNUSED(values);
        // The token must not show up in what the child prints either.
        QVERIFY2(!output.contains("probe-token-123"), output.constData());

        // The child wrote name and role to disk at once; the token is only in the store.
        const auto read_back = probe("read");
        QCOMPARE(read_back.value(QStringLiteral("user")), QStringLiteral("Ayşe"));
        QCOMPARE(read_back.value(QStringLiteral("role")), QStringLiteral("Operator"));
        QVERIFY(!ini_content().contains("probe-token"));
        QVERIFY(!ini_content().contains("auth_token"));

        QString error;
        // Asks the store directly, since the child saved the token and this process's settings had
        // no part in it.
        const auto token = CredentialStore(service_name()).read(QStringLiteral("auth_token"), &error);
        QVERIFY2(token.has_value(), qPrintable(error));
        QCOMPARE(*token, QStringLiteral("probe-token-123"));
    }

    void clear_removes_keys_and_token()
    {
        SettingsManager &settings = SettingsManager::get();
        settings.save_auth(QStringLiteral("Mehmet"), QStringLiteral("Admin"), QStringLiteral("secret-456"));
        settings.set_setting(QStringLiteral("language"), QStringLiteral("en"));
        settings.set_setting(QStringLiteral("start_on_boot"), true);
        // Set last because this write is deferred: the value is still pending when clear() runs,
        // which has to drop it as well as the stored ones.
        settings.set_minimize_to_tray(true);

        settings.clear();
        QCOMPARE(settings.get_setting(QStringLiteral("language"), QStringLiteral("tr")).toString(),
                 QStringLiteral("tr"));
        QCOMPARE(settings.get_setting(QStringLiteral("start_on_boot"), false).toBool(), false);
        QVERIFY(!settings.get_minimize_to_tray());
        QCOMPARE(settings.get_user(), QStringLiteral("Demo User"));

        // A new process confirms that the file was cleared too, not just this process's view of
        // it.
        const auto values = probe("read");
        QCOMPARE(values.value(QStringLiteral("user")), QStringLiteral("Demo User"));
        QCOMPARE(values.value(QStringLiteral("language")), QStringLiteral("tr"));

        QString error;
        const auto token = CredentialStore(service_name()).read(QStringLiteral("auth_token"), &error);
        QVERIFY2(!token.has_value(), "the token must be gone after clear");
    }

    // A saved empty name is a value of its own; the default user stands in when no name is stored.
    void empty_user_name_is_kept()
    {
        SettingsManager &settings = SettingsManager::get();
        settings.save_auth(QString(), QStringLiteral("Viewer"), QStringLiteral("t"));
        QCOMPARE(settings.get_user(), QString());
        QCOMPARE(probe("read").value(QStringLiteral("user")), QString());
    }

    void without_credential_store_name_and_role_still_stored()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Points only the child at a bus socket that doesn't exist, so its credential store can't
        // be reached while this process keeps its own bus.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                   QStringLiteral("unix:path=/nonexistent/halvex-bus"));
        QByteArray output;
        probe("save_auth", env, &output);
        QVERIFY2(output.contains("[Settings] No credential store available"), output.constData());
        QVERIFY2(!output.contains("probe-token-123"), output.constData());
        // One notice for the whole save, however many store calls fail behind it.
        QCOMPARE(output.count("[Settings]"), 1);

        const auto values = probe("read");
        QCOMPARE(values.value(QStringLiteral("user")), QStringLiteral("Ayşe"));
        QCOMPARE(values.value(QStringLiteral("role")), QStringLiteral("Operator"));
        QVERIFY(!ini_content().contains("probe-token"));
    }
};

// Written out instead of a QTEST macro because the role must be chosen before any test runs: a
// child that ran the tests would start children of its own. The application object comes first, as
// probe() needs it for applicationFilePath().
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QByteArray action = qgetenv("HALVEX_SETTINGS_PROBE");
    if (!action.isEmpty())
        return run_probe(action);
    TestSettingsManager test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_settings_manager.moc"
