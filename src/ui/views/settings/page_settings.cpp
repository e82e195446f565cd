/*
 * Builds the settings page as one scrolling column of groups, with values read from their managers
 * while it is built. setup_ui makes the whole content, and each add_ method appends its part to
 * the column, so the order of the calls is the order on screen. Changes are written back from the
 * callbacks of the switches and the language list as they happen, with no separate save step. A
 * new language comes back to the page as retranslate_ui, which empties the layout and runs
 * setup_ui again.
 */
#include "ui/views/settings/page_settings.h"

#include "core/address_router.h"
#include "core/config.h"
#include "core/console.h"
#include "core/language_manager.h"
#include "core/runner_manager.h"
#include "core/setting_keys.h"
#include "core/settings_manager.h"
#include "core/system_integrator.h"
#include "ui/layouts.h"
#include "ui/dialogs/modern_dialog.h"
#include "ui/theme.h"
#include "ui/views/settings/modern_combo.h"
#include "ui/widgets/modern_toggle.h"
#include "ui/views/settings/settings_group.h"
#include "ui/widgets/icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QString t(const char *key)
{
    return i18n::tr(QString::fromLatin1(key));
}

// Each language is named in its own words and is not translated, so users can find theirs whatever
// the current one is. The same strings are compared with the picked entry to get the language
// code.
const QString turkish = QStringLiteral("Türkçe");
const QString english = QStringLiteral("English");

} // namespace

PageSettings::PageSettings(QWidget *parent) : Page(parent)
{
    // Made once and kept for the life of the page; a rebuild replaces only what is in it.
    main_layout = new QVBoxLayout(this);
    main_layout->setContentsMargins(0, 0, 0, 0);
    setup_ui();
}

// Accepts the value as text or as a real boolean. Text counts as on only if it reads "true" in any
// case, so "TRUE" is on, while "1" and "no" are off; QVariant's own conversion would take both of
// those as on. A missing value is off.
bool PageSettings::start_on_boot_value(const QVariant &stored)
{
    if (stored.typeId() == QMetaType::QString)
        return stored.toString().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    return stored.toBool();
}

void PageSettings::retranslate_ui()
{
    // A widget keeps its first layout, so the layout is emptied and used again. Without this step
    // setup_ui would add a second scroll area beside the old one.
    layouts::clear(main_layout);
    setup_ui();
}

void PageSettings::setup_ui()
{
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("SettingsScroll"));
    scroll->setAccessibleName(t("sidebar.settings"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; }"));
    auto *content = new QWidget();
    content->setObjectName(QStringLiteral("SettingsContent"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(40, 40, 40, 40);
    column->setSpacing(25);
    column->setAlignment(Qt::AlignTop);

    add_profile_header(column);
    add_account_group(column, content);
    add_system_group(column, content);
    add_app_group(column, content);
    add_logout_button(column, content);
    // Takes up the spare height below the last button.
    column->addStretch();

    // content was made without a parent, and from here on the scroll area owns it. It is handed
    // over after its layout has been set and filled.
    scroll->setWidget(content);
    main_layout->addWidget(scroll);
}

// The name and role are read once, so a later change shows only after the next rebuild of the
// page.
void PageSettings::add_account_group(QVBoxLayout *column, QWidget *content)
{
    const SettingsManager &settings = SettingsManager::get();
    auto *account = new SettingsGroup(t("settings.account"), Icons::USER, content);
    account->setObjectName(QStringLiteral("GroupAccount"));
    account->add_row(t("settings.username"), settings.get_user())->setObjectName(QStringLiteral("ValueUser"));
    account->add_row(t("settings.role"), settings.get_role())->setObjectName(QStringLiteral("ValueRole"));
    // The row exists only while the settings manager gives a reason for not keeping the token. The
    // reason is also set as tooltip and accessible description, so it can be reached with the
    // mouse and with a screen reader.
    if (const std::optional<QString> reason = settings.token_not_kept_reason()) {
        QLabel *token = account->add_row(t("settings.token"), t("settings.token_not_kept"), *reason);
        token->setObjectName(QStringLiteral("ValueToken"));
        token->setToolTip(*reason);
        token->setAccessibleDescription(*reason);
    }
    column->addWidget(account);
}

void PageSettings::add_system_group(QVBoxLayout *column, QWidget *content)
{
    SettingsManager &settings = SettingsManager::get();
    auto *system = new SettingsGroup(t("settings.system"), Icons::SETTINGS, content);
    system->setObjectName(QStringLiteral("GroupSystem"));
    const QString language = settings.language();
    // Every stored code other than "en" is shown as Turkish, and the callback mirrors this: any
    // entry other than English gives "tr".
    ModernCombo *languages = system->add_dropdown(
        t("settings.language"), {turkish, english}, language == QLatin1String("en") ? english : turkish,
        [this](const QString &text) {
            change_language(text == english ? QStringLiteral("en") : QStringLiteral("tr"));
        });
    languages->setObjectName(QStringLiteral("ComboLanguage"));
    system
        ->add_toggle(
            t("settings.minimize_to_tray"), settings.get_minimize_to_tray(),
            [](bool on) { SettingsManager::get().set_minimize_to_tray(on); }, t("settings.minimize_desc"))
        ->setObjectName(QStringLiteral("ToggleTray"));
    // The stored value goes through start_on_boot_value because it may be text. The change goes
    // through toggle_autostart, since the system has to accept it before it is stored.
    system
        ->add_toggle(
            t("settings.start_on_boot"),
            start_on_boot_value(settings.get_setting(setting_keys::START_ON_BOOT, false)),
            [this](bool on) { toggle_autostart(on); }, t("settings.boot_desc"))
        ->setObjectName(QStringLiteral("ToggleBoot"));
    // The key comes from RunnerManager, so that the switch and the runner mean the same setting.
    // Nothing is started or stopped here; only the choice is stored.
    ModernToggle *restore = system->add_toggle(
        t("settings.restore_services"), settings.get_setting(RunnerManager::RESTORE_SETTING, false).toBool(),
        [](bool on) { SettingsManager::get().set_setting(RunnerManager::RESTORE_SETTING, on); },
        t("settings.restore_services_desc"));
    restore->setObjectName(QStringLiteral("ToggleRestore"));
    restore->setAccessibleName(t("a11y.settings.restore_services"));
    add_named_addresses(system);
    column->addWidget(system);
}

void PageSettings::add_named_addresses(SettingsGroup *group)
{
    // On by default when the router program is there; without it the switch stays off and says how
    // to install it, and everything works by port alone.
    const bool found = !AddressRouter::find_program().isEmpty();
    // With the router program present, the text names the configured port in place of {port};
    // otherwise it is the text for the missing program.
    const QString description =
        found ? t("settings.named_addresses_desc")
                    .replace(QStringLiteral("{port}"), QString::number(AddressRouter::configured_port()))
              : t("settings.named_addresses_missing");
    ModernToggle *named = group->add_toggle(
        t("settings.named_addresses"), AddressRouter::enabled(),
        [](bool on) {
            // Stored first, so that the new value is already in place when the router is told to
            // apply its settings.
            SettingsManager::get().set_setting(AddressRouter::ENABLED_SETTING, on);
            AddressRouter::get().apply_settings();
        },
        description);
    named->setObjectName(QStringLiteral("ToggleNamedAddresses"));
    named->setAccessibleName(t("a11y.settings.named_addresses"));
    // A disabled switch cannot be changed by the user, so the stored choice stays as it is until
    // the program is found at a later build of the page.
    named->setEnabled(found);
    // Without the program there is no router console to offer, so the button below is left out as
    // well.
    if (!found)
        return;
    auto *row = new QHBoxLayout();
    row->addStretch();
    auto *console = new QPushButton(t("settings.router_console"), group);
    console->setObjectName(QStringLiteral("BtnRouterConsole"));
    console->setFixedHeight(32);
    console->setCursor(Qt::PointingHandCursor);
    console->setAccessibleName(t("a11y.settings.router_console"));
    console->setStyleSheet(
        QStringLiteral("QPushButton { background-color: %1; border: 1px solid %1;"
                       " border-radius: 6px; color: white; font-size: 13px; padding: 0px 16px; }"
                       "QPushButton:hover { border: 1px solid %2; }")
            .arg(Theme::BORDER, Theme::ACCENT));
    // The click is only passed on as a signal; opening the console is left to whoever is connected
    // to it.
    connect(console, &QPushButton::clicked, this, &PageSettings::router_console_requested);
    row->addWidget(console);
    group->add_layout(row);
}

// Shows the version and build id from Config as plain rows, then the update switch and the button
// for a check by hand.
void PageSettings::add_app_group(QVBoxLayout *column, QWidget *content)
{
    auto *app = new SettingsGroup(t("settings.app_info"), Icons::INFO, content);
    app->setObjectName(QStringLiteral("GroupApp"));
    app->add_row(t("settings.version"), Config::VERSION)->setObjectName(QStringLiteral("ValueVersion"));
    app->add_row(t("settings.build_id"), Config::APP_ID)->setObjectName(QStringLiteral("ValueBuildId"));
    // Shown on and kept nowhere: the program has no automatic update of its own.
    app->add_toggle(t("settings.auto_update"), true, {}, t("settings.auto_update_desc"))
        ->setObjectName(QStringLiteral("ToggleUpdate"));
    // The stretch comes before the button and pushes it to the right edge of the group.
    auto *update_row = new QHBoxLayout();
    update_row->addStretch();
    auto *update = new QPushButton(t("settings.check_update"), app);
    update->setObjectName(QStringLiteral("BtnCheckUpdate"));
    update->setFixedHeight(32);
    update->setCursor(Qt::PointingHandCursor);
    update->setAccessibleName(t("a11y.settings.check_update"));
    update->setStyleSheet(
        QStringLiteral("QPushButton { background-color: %1; border: 1px solid %1;"
                       " border-radius: 6px; color: white; font-size: 13px; padding: 0px 16px; }"
                       "QPushButton:hover { border: 1px solid %2; }")
            .arg(Theme::BORDER, Theme::ACCENT));
    connect(update, &QPushButton::clicked, this, &PageSettings::check_for_updates);
    update_row->addWidget(update);
    app->add_layout(update_row);
    column->addWidget(app);
}

void PageSettings::add_logout_button(QVBoxLayout *column, QWidget *content)
{
    auto *logout = new QPushButton(t("settings.logout"), content);
    logout->setObjectName(QStringLiteral("BtnLogout"));
    logout->setFixedHeight(44);
    logout->setCursor(Qt::PointingHandCursor);
    logout->setAccessibleName(t("a11y.settings.logout"));
    // Only an outline at rest. The red fill appears under the mouse at an opacity of 0.1 and
    // doubles to 0.2 while the button is pressed.
    logout->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: 1px solid %1; "
                                         "border-radius: 8px; color: %2;"
                                         " font-weight: 600; font-size: 13px; text-align: center; }"
                                         "QPushButton:hover { background-color: rgba(239, 68, 68, 0.1); "
                                         "border: 1px solid rgba(239, 68, 68, 0.3);"
                                         " color: %3; }"
                                         "QPushButton:pressed { background-color: rgba(239, 68, 68, 0.2); "
                                         "border: 1px solid rgba(239, 68, 68, 0.3);"
                                         " color: %3; }")
                              .arg(Theme::BORDER, Theme::ERROR, Theme::TEXT));
    // Logs out at once, without asking for confirmation.
    connect(logout, &QPushButton::clicked, this, &PageSettings::do_logout);
    column->addWidget(logout);
}

// Takes no parent for its labels: they get one when the row joins the column, whose layout already
// belongs to the content widget.
void PageSettings::add_profile_header(QVBoxLayout *column)
{
    auto *row = new QHBoxLayout();
    row->setSpacing(20);
    // A fixed letter, not the initial of the user's name.
    auto *avatar = new QLabel(QStringLiteral("H"));
    avatar->setObjectName(QStringLiteral("ProfileAvatar"));
    avatar->setTextFormat(Qt::PlainText);
    avatar->setFixedSize(64, 64);
    avatar->setAlignment(Qt::AlignCenter);
    // The radius of 32 px is half of the fixed 64 px size, which makes the square label a circle;
    // change the two together.
    avatar->setStyleSheet(
        QStringLiteral(
            "QLabel { background: qlineargradient(x1: 0, y1: 0, x2: 1, y2: 1, stop: 0 %1, stop: 1 %2);"
            " border: 2px solid #18181b; border-radius: 32px; color: white; font-weight: bold;"
            " font-size: 24px; }")
            .arg(Theme::ACCENT, Theme::ACCENT_HOVER));
    row->addWidget(avatar);

    auto *texts = new QVBoxLayout();
    texts->setSpacing(4);
    auto *name = new QLabel(SettingsManager::get().get_user());
    name->setObjectName(QStringLiteral("ProfileName"));
    // The user name is shown as it is, even if it contains something that looks like markup.
    name->setTextFormat(Qt::PlainText);
    name->setStyleSheet(QStringLiteral("color: white; font-size: 20px; font-weight: 700;"));
    texts->addWidget(name);
    // The plan is fixed text and is not read from the settings; only the word before it is
    // translated.
    auto *plan = new QLabel(t("settings.account") + QStringLiteral(" • Halvex Pro"));
    plan->setObjectName(QStringLiteral("ProfilePlan"));
    plan->setTextFormat(Qt::PlainText);
    plan->setStyleSheet(
        QStringLiteral("color: %1; font-size: 13px; font-weight: 500;").arg(Theme::TEXT_MUTED));
    texts->addWidget(plan);
    row->addLayout(texts);
    row->addStretch();
    column->addLayout(row);
}

void PageSettings::change_language(const QString &code)
{
    // The main window rebuilds every page, this one included, before set_language returns.
    LanguageManager::get().set_language(code);
    // The texts are looked up after the switch, so the message already appears in the new
    // language. The list that started the change may be gone by now, so nothing here refers to it.
    ModernDialog::alert(window(), t("dialogs.success"), t("settings.lang_changed"),
                        QStringLiteral("success"));
}

// The setting is stored only once the system has accepted the change, so it does not claim an
// autostart that was never set up. On failure the stored value stays as it was and a console line
// reports it.
void PageSettings::toggle_autostart(bool checked)
{
    if (SystemIntegrator::set_autostart(checked))
        SettingsManager::get().set_setting(setting_keys::START_ON_BOOT, checked);
    else
        console_line(QStringLiteral("Failed to set autostart"));
}

void PageSettings::check_for_updates()
{
    // The button is found through sender(), so this has to run as a slot of the button's own
    // signal. Called directly, it finds no button and does nothing.
    auto *button = qobject_cast<QPushButton *>(sender());
    if (!button)
        return;
    // Kept so that the button gets back the label it had before the check.
    const QString text = button->text();
    button->setText(t("settings.checking"));
    // Prevents a second check from being started during the wait.
    button->setEnabled(false);
    // A rebuild during the wait replaces the button; the answer still comes.
    QTimer::singleShot(update_delay_ms, this, [this, button = QPointer<QPushButton>(button), text] {
        if (button) {
            button->setText(text);
            button->setEnabled(true);
        }
        // The check itself runs only here, after the delay; until then the button merely shows
        // that one is under way.
        const Record info = SystemIntegrator::check_updates();
        const auto available = info.find("available");
        // Only a real boolean true counts as an update. A missing field, or the text "true", ends
        // in the message that the program is up to date. The type is tested before get<bool>(),
        // which throws on a value of another type.
        if (available != info.end() && available->is_boolean() && available->get<bool>()) {
            const QString version = record_text(info, "version");
            ModernDialog::show_alert(window(), t("settings.update_available"),
                                     t("settings.new_version").replace(QStringLiteral("{version}"), version),
                                     QStringLiteral("success"));
            return;
        }
        ModernDialog::alert(window(), t("dialogs.success"), t("settings.up_to_date"),
                            QStringLiteral("success"));
    });
}

// The settings are cleared before the signal goes out, so whoever handles the logout no longer
// finds the old session in them.
void PageSettings::do_logout()
{
    SettingsManager::get().clear();
    emit logout_requested();
}
