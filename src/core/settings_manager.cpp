#include "core/settings_manager.h"

#include "core/console.h"
#include "core/credential_store.h"
#include "core/run_mode.h"

namespace {

const QString token_key = QStringLiteral("auth_token");

CredentialStore token_store()
{
    return CredentialStore(SettingsManager::organisation() + QLatin1Char('/') +
                           SettingsManager::application());
}

} // namespace

SettingsManager &SettingsManager::get()
{
    static SettingsManager instance;
    return instance;
}

QString SettingsManager::organisation()
{
    return QStringLiteral("Kormen");
}

QString SettingsManager::application()
{
    return run_mode::is_release() ? QStringLiteral("Halvex_Release") : QStringLiteral("Halvex_Dev");
}

SettingsManager::SettingsManager()
    : _settings(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, organisation(),
                                            application()))
{
}

bool SettingsManager::is_setup_completed() const
{
    return _settings->value(QStringLiteral("setup_complete"), false).toBool();
}

void SettingsManager::set_setup_completed(bool val)
{
    _settings->setValue(QStringLiteral("setup_complete"), val);
}

void SettingsManager::save_auth(const QString &user, const QString &role, const QString &token)
{
    _settings->setValue(QStringLiteral("user_name"), user);
    _settings->setValue(QStringLiteral("user_role"), role);
    const CredentialStore::Result stored = token_store().write(token_key, token);
    if (!stored.ok)
        console_line(
            QStringLiteral("[Settings] No credential store available, the sign-in token was not kept: ") +
            stored.error);
    _settings->sync();
}

QString SettingsManager::get_user() const
{
    return _settings->value(QStringLiteral("user_name"), DEFAULT_USER).toString();
}

QString SettingsManager::get_role() const
{
    return _settings->value(QStringLiteral("user_role"), DEFAULT_ROLE).toString();
}

void SettingsManager::clear()
{
    _settings->clear();
    token_store().remove(token_key);
    _settings->sync();
}

bool SettingsManager::get_minimize_to_tray() const
{
    return _settings->value(QStringLiteral("minimize_to_tray"), false).toBool();
}

void SettingsManager::set_minimize_to_tray(bool val)
{
    _settings->setValue(QStringLiteral("minimize_to_tray"), val);
}

QVariant SettingsManager::get_setting(const QString &key, const QVariant &default_value) const
{
    return _settings->value(key, default_value);
}

void SettingsManager::set_setting(const QString &key, const QVariant &value)
{
    _settings->setValue(key, value);
    _settings->sync();
}

QString SettingsManager::file_name() const
{
    return _settings->fileName();
}
