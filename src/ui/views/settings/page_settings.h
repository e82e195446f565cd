#pragma once

#include "ui/page.h"

class QPushButton;
class SettingsGroup;
class QVBoxLayout;

// The settings page: who is signed in, the language, the tray behaviour and the start with the
// system, the program's version with the update check, and the sign-out. Every value shown is read
// from the settings anew each time the content is built.
class PageSettings : public Page {
    Q_OBJECT

public:
    explicit PageSettings(QWidget *parent = nullptr);

    static constexpr int update_delay_ms = 2000;

    // Rebuilds the whole content in the current language with the stored values.
    void retranslate_ui() override;

    void change_language(const QString &code);
    void toggle_autostart(bool checked);
    // Acts on the button whose click called it: disabled for a while, then the answer is shown.
    void check_for_updates();
    void do_logout();

    // "start_on_boot" as the switch shows it: a text is on exactly when it reads "true" in any case.
    static bool start_on_boot_value(const QVariant &stored);

    QVBoxLayout *main_layout = nullptr;

signals:
    void logout_requested();
    // The router's console is asked for.
    void router_console_requested();

private:
    void setup_ui();
    void add_profile_header(QVBoxLayout *column);
    void add_account_group(QVBoxLayout *column, QWidget *content);
    void add_system_group(QVBoxLayout *column, QWidget *content);
    void add_named_addresses(SettingsGroup *group);
    void add_app_group(QVBoxLayout *column, QWidget *content);
    void add_logout_button(QVBoxLayout *column, QWidget *content);
};
