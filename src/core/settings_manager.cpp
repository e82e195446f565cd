/*
 * Keeps the user's settings in one INI file and the sign-in token in the credential store, both
 * named by the same organisation and application. Callers share the single instance from get(),
 * whose getters supply a default while a key is absent. Some setters sync at once and others leave
 * the write to QSettings, so a caller that needs a value on disk must pick accordingly.
 */
#include "core/settings_manager.h"

#include "core/console.h"
#include "core/credential_store.h"
#include "core/run_mode.h"
#include "core/setting_keys.h"

SettingsManager &SettingsManager::get()
{
    // Built on the first call, which also fixes the settings file for the rest of the run.
    static SettingsManager instance;
    return instance;
}

QString SettingsManager::organisation()
{
    return QStringLiteral("Kormen");
}

QString SettingsManager::application()
{
    // Separate names keep a development run from touching the settings or token of a release run.
    return run_mode::is_release() ? QStringLiteral("Halvex_Release") : QStringLiteral("Halvex_Dev");
}

CredentialStore SettingsManager::token_store()
{
    return CredentialStore(organisation() + QLatin1Char('/') + application());
}

SettingsManager::SettingsManager()
    : _settings(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, organisation(),
                                            application()))
{
}

bool SettingsManager::is_setup_completed() const
{
    return _settings->value(setting_keys::SETUP_COMPLETE, false).toBool();
}

void SettingsManager::set_setup_completed(bool val)
{
    _settings->setValue(setting_keys::SETUP_COMPLETE, val);
}

CredentialStore::Result SettingsManager::save_auth(const QString &user, const QString &role,
                                                   const QString &token)
{
    // Name and role are stored before the token's outcome is known, so a refused token does not
    // undo them.
    _settings->setValue(setting_keys::USER_NAME, user);
    _settings->setValue(setting_keys::USER_ROLE, role);
    const CredentialStore::Result stored = token_store().write(setting_keys::AUTH_TOKEN_ENTRY, token);
    if (stored.ok) {
        // Removes the reason left by an earlier refusal, since token_not_kept_reason goes by the
        // key being present.
        _settings->remove(setting_keys::TOKEN_NOT_KEPT);
    } else {
        console_line(
            QStringLiteral("[Settings] No credential store available, the sign-in token was not kept: ") +
            stored.error);
        _settings->setValue(setting_keys::TOKEN_NOT_KEPT, stored.error);
    }
    _settings->sync();
    return stored;
}

std::optional<QString> SettingsManager::token_not_kept_reason() const
{
    // Testing for the key rather than its text lets an empty reason still count as a refusal.
    if (!_settings->contains(setting_keys::TOKEN_NOT_KEPT))
        return std::nullopt;
    return _settings->value(setting_keys::TOKEN_NOT_KEPT).toString();
}

QString SettingsManager::get_user() const
{
    return _settings->value(setting_keys::USER_NAME, DEFAULT_USER).toString();
}

QString SettingsManager::get_role() const
{
    return _settings->value(setting_keys::USER_ROLE, DEFAULT_ROLE).toString();
}

void SettingsManager::clear()
{
    _settings->clear();
    // The token lies outside the file, so clearing the settings alone would leave it behind.
    token_store().remove(setting_keys::AUTH_TOKEN_ENTRY);
    _settings->sync();
}

bool SettingsManager::get_minimize_to_tray() const
{
    return _settings->value(setting_keys::MINIMIZE_TO_TRAY, false).toBool();
}

void SettingsManager::set_minimize_to_tray(bool val)
{
    _settings->setValue(setting_keys::MINIMIZE_TO_TRAY, val);
}

QString SettingsManager::language() const
{
    return _settings->value(setting_keys::LANGUAGE, DEFAULT_LANGUAGE).toString();
}

QVariant SettingsManager::get_setting(const QString &key, const QVariant &default_value) const
{
    return _settings->value(key, default_value);
}

void SettingsManager::set_setting(const QString &key, const QVariant &value)
{
    // The key is used as given, so a misspelt one is stored as a separate setting.
    _settings->setValue(key, value);
    _settings->sync();
}

QString SettingsManager::file_name() const
{
    return _settings->fileName();
}
