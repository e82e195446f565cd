/*
 * Drives the settings page, alone or inside the main window, through widgets found by object name,
 * then checks what it shows and what it leaves in the settings file, the credential store and the
 * autostart folder. Those stores and the loaded language are shared by the whole process, so they
 * are reset before each test. Tests that depend on stored values write them before building the
 * page. Later checks simulate clicks, key presses or a new combo text, and then read the stores
 * directly.
 */
#include "core/address_router.h"
#include "core/config.h"
#include "core/credential_store.h"
#include "core/language_manager.h"
#include "core/runner_manager.h"
#include "core/settings_manager.h"
#include "support/files.h"
#include "support/stdout_capture.h"
#include "ui/dialogs/toast.h"
#include "ui/main_window.h"
#include "ui/page_router.h"
#include "ui/routes.h"
#include "ui/views/settings/modern_combo.h"
#include "ui/widgets/modern_toggle.h"
#include "ui/views/settings/page_settings.h"
#include "ui/widgets/nav_button.h"
#include "ui/widgets/sidebar.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QAccessible>
#include <QTest>

#include <memory>

namespace {

// A missing label comes back as a marker text instead of a null pointer, so the comparison fails
// with the label's name in its message.
QString value_of(const QWidget *page, const char *name)
{
    const auto *label = page->findChild<QLabel *>(QLatin1String(name));
    return label ? label->text() : QStringLiteral("<missing %1>").arg(QLatin1String(name));
}

// The search covers all descendants and gives null when none has both the type and the name.
// Callers use the result straight away, so an object name changed in the page must be changed here
// too.
template <typename W> W *child(const QWidget *page, const char *name)
{
    return page->findChild<W *>(QLatin1String(name));
}

// The path follows XDG_CONFIG_HOME, which must point to a scratch folder: tests delete this file,
// and one removes the whole autostart folder around it.
QString autostart_entry()
{
    return QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath(QStringLiteral("autostart/Halvex.desktop"));
}

QStringList toast_texts(const QWidget *window)
{
    QStringList texts;
    for (const Toast *toast : window->findChildren<Toast *>())
        texts << toast->message();
    return texts;
}

// Builds the store under the name "organisation/application", where save_auth puts the token, so a
// test can read it without going through the settings manager.
CredentialStore token_store()
{
    return CredentialStore(SettingsManager::organisation() + QLatin1Char('/') +
                           SettingsManager::application());
}

} // namespace

// Qt Test runs each private slot as a test, except init, which it calls itself, and slots ending
// in _data, which supply rows to the test of the same name.
class TestPageSettings : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test and each data row. The language has to be loaded again because the
    // manager outlives a test, and an earlier one may have left English active.
    void init()
    {
        SettingsManager::get().clear();
        LanguageManager::get().load_language(QStringLiteral("tr"));
        QFile::remove(autostart_entry());
    }

    void defaults_with_nothing_stored()
    {
        PageSettings page;
        QCOMPARE(value_of(&page, "ProfileName"), QStringLiteral("Demo User"));
        QCOMPARE(value_of(&page, "ProfilePlan"), QString::fromUtf8("Hesap • Halvex Pro"));
        QCOMPARE(value_of(&page, "ValueUser"), QStringLiteral("Demo User"));
        QCOMPARE(value_of(&page, "ValueRole"), QStringLiteral("Administrator"));
        QCOMPARE(value_of(&page, "ValueVersion"), QStringLiteral("10.0.0"));
        QCOMPARE(value_of(&page, "ValueBuildId"), QStringLiteral("Kormen.Halvex.v10"));
        auto *combo = child<ModernCombo>(&page, "ComboLanguage");
        QCOMPARE(combo->currentText(), QString::fromUtf8("Türkçe"));
        QCOMPARE(combo->count(), 2);
        QCOMPARE(combo->itemText(1), QStringLiteral("English"));
        QVERIFY(!child<ModernToggle>(&page, "ToggleTray")->isChecked());
        QVERIFY(!child<ModernToggle>(&page, "ToggleBoot")->isChecked());
        QVERIFY(!child<ModernToggle>(&page, "ToggleRestore")->isChecked());
        QVERIFY(child<ModernToggle>(&page, "ToggleUpdate")->isChecked());
        // The page is not shown in this test, so both sizes must already hold once it is
        // constructed.
        QCOMPARE(child<ModernToggle>(&page, "ToggleUpdate")->size(), QSize(44, 24));
        QCOMPARE(combo->size(), QSize(140, 32));
    }

    // The account shows what the sign-in stored, as plain text.
    void stored_user_and_role()
    {
        SettingsManager::get().save_auth(QStringLiteral("<b>Ayşe</b>"), QStringLiteral("Developer"),
                                         QStringLiteral("tok"));
        PageSettings page;
        QCOMPARE(value_of(&page, "ProfileName"), QStringLiteral("<b>Ayşe</b>"));
        QCOMPARE(value_of(&page, "ValueUser"), QStringLiteral("<b>Ayşe</b>"));
        QCOMPARE(value_of(&page, "ValueRole"), QStringLiteral("Developer"));
        // The comparisons above pass in any text format, since text() returns the raw string. This
        // loop is what proves the tags are not rendered. It covers all labels on the page, so a
        // new one must be set to plain text as well; QLabel's default is to detect rich text.
        for (const QLabel *label : page.findChildren<QLabel *>())
            QVERIFY2(label->textFormat() == Qt::PlainText, qPrintable(label->objectName()));
    }

    void controls_have_accessible_names()
    {
        for (const QString &code : {QStringLiteral("tr"), QStringLiteral("en")}) {
            // The language is loaded before the page is built, so the accessible names are created
            // in it.
            LanguageManager::get().load_language(code);
            PageSettings page;
            QList<QWidget *> controls;
            for (QPushButton *button : page.findChildren<QPushButton *>())
                controls << button;
            for (ModernToggle *toggle : page.findChildren<ModernToggle *>())
                controls << toggle;
            // Five toggles, this combo, and the sign-out and update buttons make 8; the console
            // button makes 9. A new control on the page changes both numbers.
            controls << child<ModernCombo>(&page, "ComboLanguage");
            // The named addresses' switch, and its router console button when the router is there.
            QCOMPARE(controls.size(), AddressRouter::find_program().isEmpty() ? 8 : 9);
            for (QWidget *control : controls) {
                QVERIFY2(!control->accessibleName().isEmpty(), qPrintable(control->objectName()));
                // A name that begins with "a11y." is a translation key, not words a screen reader
                // should speak.
                QVERIFY2(!control->accessibleName().startsWith(QLatin1String("a11y.")),
                         qPrintable(control->accessibleName()));
            }
            QCOMPARE(child<ModernToggle>(&page, "ToggleRestore")->accessibleName(),
                     LanguageManager::get().tr(QStringLiteral("a11y.settings.restore_services")));
            // This toggle is named with the key settings.start_on_boot, not one under "a11y.". The
            // English text is spelled out, so a missing translation cannot match itself.
            QCOMPARE(child<ModernToggle>(&page, "ToggleBoot")->accessibleName(),
                     code == QLatin1String("en")
                         ? QStringLiteral("Start with the system")
                         : LanguageManager::get().tr(QStringLiteral("settings.start_on_boot")));
        }
    }

    // A screen reader or UI automation finds each toggle where it is drawn, the whole 44 x 24 switch,
    // and hears its state.
    void toggles_report_their_whole_area_and_state()
    {
        PageSettings page;
        page.show();
        // Global positions are compared below, so the window must be on screen first.
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        const QList<ModernToggle *> toggles = page.findChildren<ModernToggle *>();
        QCOMPARE(toggles.size(), 5);
        for (ModernToggle *toggle : toggles) {
            QAccessibleInterface *node = QAccessible::queryAccessibleInterface(toggle);
            QVERIFY(node);
            // The accessible rectangle is in screen coordinates. For a toggle whose top left
            // corner is at (300, 200), it must be 44 by 24 starting at that point.
            QCOMPARE(node->rect(), QRect(toggle->mapToGlobal(QPoint(0, 0)), QSize(44, 24)));
            QVERIFY(node->state().checkable);
            // The state flag is a bit-field, which QCOMPARE cannot take by reference, hence the
            // conversion to bool.
            QCOMPARE(bool(node->state().checked), toggle->isChecked());
        }
        // Starts off and is toggled in code with no page or window, so the reported state must
        // follow the toggle itself.
        ModernToggle alone(false);
        alone.toggle();
        QVERIFY(QAccessible::queryAccessibleInterface(&alone)->state().checked);
    }

    void start_on_boot_as_stored_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("on");
        QTest::newRow("True") << QVariant(QStringLiteral("True")) << true;
        QTest::newRow("true") << QVariant(QStringLiteral("true")) << true;
        QTest::newRow("TRUE") << QVariant(QStringLiteral("TRUE")) << true;
        QTest::newRow("false") << QVariant(QStringLiteral("false")) << false;
        // Text counts as on only when it spells "true" in some letter case. A plain
        // QVariant::toBool() would turn the text "1" into true, and this row guards against that.
        QTest::newRow("1 as text") << QVariant(QStringLiteral("1")) << false;
        QTest::newRow("boolean true") << QVariant(true) << true;
        QTest::newRow("boolean false") << QVariant(false) << false;
    }

    void start_on_boot_as_stored()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, on);
        SettingsManager::get().set_setting(QStringLiteral("start_on_boot"), stored);
        PageSettings page;
        QCOMPARE(child<ModernToggle>(&page, "ToggleBoot")->isChecked(), on);
    }

    // The switch writes the logon entry, which starts the program in the current folder, and removes it.
    void start_with_the_system_writes_and_removes_the_entry()
    {
        PageSettings page;
        page.show();
        auto *toggle = child<ModernToggle>(&page, "ToggleBoot");
        QTest::mouseClick(toggle, Qt::LeftButton);
        QVERIFY(toggle->isChecked());
        const QString text = read_text(autostart_entry());
        // The leading line break ties the match to the start of a line, so a key such as TryExec
        // cannot satisfy it. The quotes keep a program path with spaces in one piece.
        QVERIFY2(text.contains(QStringLiteral("\nExec=\"") + QCoreApplication::applicationFilePath() + u'"'),
                 qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("\nPath=") + QDir::currentPath() + u'\n'), qPrintable(text));
        QCOMPARE(SettingsManager::get().get_setting(QStringLiteral("start_on_boot")), QVariant(true));
        // The manager hands back a boolean, while the file, read through a separate QSettings,
        // gives the text "true". Both forms are checked.
        QCOMPARE(QSettings(SettingsManager::get().file_name(), QSettings::IniFormat)
                     .value(QStringLiteral("start_on_boot")),
                 QVariant(QStringLiteral("true")));

        QTest::mouseClick(toggle, Qt::LeftButton);
        QVERIFY(!toggle->isChecked());
        QVERIFY(!QFile::exists(autostart_entry()));
        // Switching off stores an explicit false; the key is not removed.
        QCOMPARE(SettingsManager::get().get_setting(QStringLiteral("start_on_boot")), QVariant(false));
    }

    void start_with_the_system_failure_keeps_the_setting()
    {
        // The autostart folder cannot be made: a file is in its place.
        const QString folder = QFileInfo(autostart_entry()).path();
        // The folder has to go first, because a file cannot be written where a directory stands.
        QDir(folder).removeRecursively();
        QVERIFY(write_file(folder, QByteArray()));
        PageSettings page;
        page.show();
        StdoutCapture capture;
        QTest::mouseClick(child<ModernToggle>(&page, "ToggleBoot"), Qt::LeftButton);
        const QStringList lines = capture.finish_lines();
        // The blocking file is removed before the first check after the click, since a failing
        // QCOMPARE returns at once and would leave it in the way of later tests.
        QFile::remove(folder);
        QCOMPARE(lines.last(), QStringLiteral("Failed to set autostart"));
        // An invalid value means the key was never written, which differs from a stored false.
        QVERIFY(!SettingsManager::get().get_setting(QStringLiteral("start_on_boot")).isValid());
        // The switch shows the stored value again once the page is rebuilt.
        page.retranslate_ui();
        // The toggle is looked up again, because a pointer taken before the rebuild may no longer
        // be valid.
        QVERIFY(!child<ModernToggle>(&page, "ToggleBoot")->isChecked());
    }

    void tray_switch_stores_the_choice()
    {
        PageSettings page;
        page.show();
        // One change is made by keyboard and the other by mouse, so both ways of switching are
        // covered: off to on, then back to off.
        QTest::keyClick(child<ModernToggle>(&page, "ToggleTray"), Qt::Key_Space);
        QVERIFY(SettingsManager::get().get_minimize_to_tray());
        QTest::mouseClick(child<ModernToggle>(&page, "ToggleTray"), Qt::LeftButton);
        QVERIFY(!SettingsManager::get().get_minimize_to_tray());
    }

    void restore_switch_stores_the_choice()
    {
        {
            // The inner block destroys the first page before the second is built, so the second
            // can know the choice only from the settings.
            PageSettings page;
            page.show();
            QTest::mouseClick(child<ModernToggle>(&page, "ToggleRestore"), Qt::LeftButton);
            QVERIFY(SettingsManager::get().get_setting(RunnerManager::RESTORE_SETTING).toBool());
        }
        PageSettings again;
        QVERIFY(child<ModernToggle>(&again, "ToggleRestore")->isChecked());
        QTest::keyClick(child<ModernToggle>(&again, "ToggleRestore"), Qt::Key_Space);
        QVERIFY(!SettingsManager::get().get_setting(RunnerManager::RESTORE_SETTING).toBool());
    }

    // Choosing English rebuilds the pages and the sidebar in English and says so in English.
    void language_switch_rebuilds_everything()
    {
        MainWindow window;
        window.show();
        auto *page = qobject_cast<PageSettings *>(window.router->page(routes::settings));
        QVERIFY(page);
        child<ModernCombo>(page, "ComboLanguage")->setCurrentText(QStringLiteral("English"));
        QCOMPARE(SettingsManager::get().get_setting(QStringLiteral("language")).toString(),
                 QStringLiteral("en"));
        // The page object stays the same across the switch, but its children are looked up afresh
        // after each rebuild.
        QCOMPARE(child<ModernCombo>(page, "ComboLanguage")->currentText(), QStringLiteral("English"));
        QCOMPARE(child<QPushButton>(page, "BtnLogout")->text(), QStringLiteral("Sign Out"));
        QCOMPARE(value_of(page, "ProfilePlan"), QString::fromUtf8("Account • Halvex Pro"));
        QCOMPARE(window.sidebar->buttons.value(QStringLiteral("settings"))->lbl->text(),
                 QStringLiteral("Settings"));
        // The exact list shows that one switch gives one toast. After the second switch the first
        // toast may still exist, so that check only asks whether the new text is among them.
        QCOMPARE(toast_texts(&window), QStringList{QStringLiteral("The language was changed.")});
        QCOMPARE(window.findChild<Toast *>()->kind(), QStringLiteral("success"));

        child<ModernCombo>(page, "ComboLanguage")->setCurrentText(QString::fromUtf8("Türkçe"));
        QCOMPARE(child<QPushButton>(page, "BtnLogout")->text(), QStringLiteral("Oturumu Kapat"));
        QVERIFY(toast_texts(&window).contains(
            LanguageManager::get().tr(QStringLiteral("settings.lang_changed"))));
    }

    void update_check_ignores_a_second_click()
    {
        MainWindow window;
        window.show();
        auto *page = qobject_cast<PageSettings *>(window.router->page(routes::settings));
        auto *button = child<QPushButton>(page, "BtnCheckUpdate");
        // Kept before the click, because the button shows another text while the check runs.
        const QString idle = button->text();
        QTest::mouseClick(button, Qt::LeftButton);
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(!button->isEnabled());
        QCOMPARE(button->text(), LanguageManager::get().tr(QStringLiteral("settings.checking")));
        // The accessible name stays the same during the check, although the visible text changes.
        QCOMPARE(button->accessibleName(),
                 LanguageManager::get().tr(QStringLiteral("a11y.settings.check_update")));
        QVERIFY(toast_texts(&window).isEmpty());
        // Runs the event loop until the button is enabled again, for at most 5 seconds. The exact
        // list below then holds one toast, so the second click started no further check.
        QTRY_VERIFY_WITH_TIMEOUT(button->isEnabled(), 5000);
        QCOMPARE(button->text(), idle);
        QCOMPARE(toast_texts(&window),
                 QStringList{LanguageManager::get().tr(QStringLiteral("settings.up_to_date"))});
        // Called other than by the button's click, it does nothing.
        page->check_for_updates();
        QVERIFY(button->isEnabled());
    }

    void language_change_during_the_check_still_answers()
    {
        MainWindow window;
        window.show();
        auto *page = qobject_cast<PageSettings *>(window.router->page(routes::settings));
        QTest::mouseClick(child<QPushButton>(page, "BtnCheckUpdate"), Qt::LeftButton);
        child<ModernCombo>(page, "ComboLanguage")->setCurrentText(QStringLiteral("English"));
        // The rebuild brings the button back enabled at once, while the check begun before it is
        // still due to answer. That answer must come in English, the language at the time it
        // arrives.
        QVERIFY(child<QPushButton>(page, "BtnCheckUpdate")->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(toast_texts(&window).contains(QStringLiteral("Halvex is up to date.")),
                                 5000);
    }

    void sign_out_forgets_everything()
    {
        SettingsManager &settings = SettingsManager::get();
        settings.save_auth(QStringLiteral("Ayşe"), QStringLiteral("Admin"), QStringLiteral("tok-out"));
        settings.set_setup_completed(true);
        settings.set_minimize_to_tray(true);
        settings.set_setting(QStringLiteral("language"), QStringLiteral("en"));
        settings.set_setting(QStringLiteral("start_on_boot"), true);
        // Shows that the token really was stored; without this, finding none after signing out
        // would prove nothing.
        QCOMPARE(token_store().read(QStringLiteral("auth_token")),
                 std::optional<QString>(QStringLiteral("tok-out")));

        PageSettings page;
        page.show();
        // The spy records only signals sent after it is made, so it must come before the click.
        QSignalSpy logout(&page, &PageSettings::logout_requested);
        QTest::mouseClick(child<QPushButton>(&page, "BtnLogout"), Qt::LeftButton);
        QCOMPARE(logout.size(), 1);
        QVERIFY(QSettings(settings.file_name(), QSettings::IniFormat).allKeys().isEmpty());
        // The raw file is read as well as its keys, so leftover text that QSettings does not
        // report as a key would also fail.
        QVERIFY2(read_text(settings.file_name()).trimmed().isEmpty(),
                 qPrintable(read_text(settings.file_name())));
        QString error;
        QCOMPARE(token_store().read(QStringLiteral("auth_token"), &error), std::nullopt);
        QVERIFY(!settings.is_setup_completed());
    }
};

// Supplies main() with the application object that widgets need. The moc file is included after it
// because the class with Q_OBJECT is defined in this source file, not in a header.
QTEST_MAIN(TestPageSettings)
#include "test_page_settings.moc"
