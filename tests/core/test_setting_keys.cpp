/*
 * Checks the settings file in both directions: a file written as raw text is read back through the
 * settings classes, then values set through those classes are looked up as raw text in the file.
 * The slots share one file and the process-wide SettingsManager, and Qt Test runs them in
 * declaration order. The reading slot has to stay first, since it plants its file before this
 * process opens the settings.
 */
#include "core/address_router.h"
#include "core/language_manager.h"
#include "core/runner_manager.h"
#include "core/setting_keys.h"
#include "core/settings_manager.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTest>

namespace {

// Where the settings file is, found the way QSettings finds it rather than through SettingsManager.
QString settings_path()
{
    // This object is only asked for its path; its organisation and application names come from
    // SettingsManager, so a change there moves both sides together.
    return QSettings(QSettings::IniFormat, QSettings::UserScope, SettingsManager::organisation(),
                     SettingsManager::application())
        .fileName();
}

} // namespace

// The names under which the settings are stored are part of users' files: a file written by an
// earlier version reads the same, and what is written now carries the same names.
class TestSettingKeys : public QObject {
    Q_OBJECT

private slots:
    // Written before anything opens the settings: the file as an earlier version left it.
    void a_stored_file_reads_as_before()
    {
        // QFile::open() creates a missing file but not a missing directory, and a fresh profile
        // may have neither.
        QDir().mkpath(QFileInfo(settings_path()).path());
        QFile file(settings_path());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("[General]\n"
                   "language=en\n"
                   "setup_complete=true\n"
                   "user_name=Deniz Kaya\n"
                   "user_role=Operator\n"
                   "minimize_to_tray=true\n"
                   "start_on_boot=true\n"
                   "service_stop_grace_ms=750\n"
                   "restore_services=true\n"
                   "named_addresses=false\n"
                   "router_port=8491\n");
        // Closing flushes QFile's buffer; without it the settings opened next could find an empty
        // or partial file.
        file.close();

        SettingsManager &settings = SettingsManager::get();
        QCOMPARE(settings.file_name(), settings_path());
        QCOMPARE(settings.language(), QStringLiteral("en"));
        QVERIFY(settings.is_setup_completed());
        QCOMPARE(settings.get_user(), QStringLiteral("Deniz Kaya"));
        QCOMPARE(settings.get_role(), QStringLiteral("Operator"));
        QVERIFY(settings.get_minimize_to_tray());
        QVERIFY(settings.get_setting(setting_keys::START_ON_BOOT).toBool());
        // INI values are text, so the conversion does the parsing here: "750" becomes 750.
        QCOMPARE(settings.get_setting(RunnerManager::STOP_GRACE_SETTING).toInt(), 750);
        QVERIFY(settings.get_setting(RunnerManager::RESTORE_SETTING).toBool());
        QVERIFY(!AddressRouter::enabled());
        QCOMPARE(AddressRouter::configured_port(), quint16(8491));
        QVERIFY(!settings.token_not_kept_reason());
    }

    void writes_keep_the_stored_names()
    {
        SettingsManager &settings = SettingsManager::get();
        settings.clear();
        // Shows that the planted "en" is gone, so the "language=en" found below must come from
        // set_language().
        QCOMPARE(settings.language(), QStringLiteral("tr"));
        settings.save_auth(QStringLiteral("Ece"), QStringLiteral("Admin"), QStringLiteral("tok-9f3e"));
        settings.set_setup_completed(true);
        settings.set_minimize_to_tray(true);
        LanguageManager::get().set_language(QStringLiteral("en"));
        settings.set_setting(setting_keys::START_ON_BOOT, true);
        settings.set_setting(RunnerManager::RUNNING_AT_QUIT_SETTING, QStringList{QStringLiteral("/srv/a")});
        // The setup and tray setters only queue their values. A set_setting() call writes the file
        // at once and takes them along, so one has to follow them before the file is read.
        settings.set_setting(AddressRouter::ENABLED_SETTING, false);

        QFile file(settings_path());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        for (const char *line : {"language=en", "setup_complete=true", "user_name=Ece", "user_role=Admin",
                                 "minimize_to_tray=true", "start_on_boot=true",
                                 "services_running_at_quit=/srv/a", "named_addresses=false"})
            QVERIFY2(text.contains(line), line);
        // Searches for the token's text rather than a key, so it would be found under whatever
        // name it was stored.
        QVERIFY(!text.contains("tok-9f3e"));
    }
};

QTEST_GUILESS_MAIN(TestSettingKeys)
#include "test_setting_keys.moc"
