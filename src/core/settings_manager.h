#pragma once

#include "core/credential_store.h"

#include <QSettings>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

// The user's persistent settings: one INI file in the user scope, organisation "Kormen",
// application "Halvex_Release" or "Halvex_Dev" by run mode. The sign-in token is kept in the
// per-user credential store instead, never in the file.
class SettingsManager {
public:
    static SettingsManager &get();

    static QString organisation();
    static QString application(); // "Halvex_Release" or "Halvex_Dev"
    // The credential store that keeps the sign-in token (entry setting_keys::AUTH_TOKEN_ENTRY), under
    // the service "<organisation>/<application>".
    static CredentialStore token_store();

    // What get_user and get_role answer while nothing is stored.
    static inline const QString DEFAULT_USER = QStringLiteral("Demo User");
    static inline const QString DEFAULT_ROLE = QStringLiteral("Administrator");
    // What language answers while nothing is stored.
    static inline const QString DEFAULT_LANGUAGE = QStringLiteral("tr");

    bool is_setup_completed() const;
    void set_setup_completed(bool val = true); // reaches the disk at the next automatic sync

    // Stores the name and role, and the token in the credential store; on disk at once. When the store
    // refuses the token, its answer says why, and so does token_not_kept_reason until the next sign-in
    // whose token is kept.
    CredentialStore::Result save_auth(const QString &user, const QString &role, const QString &token);
    std::optional<QString> token_not_kept_reason() const;
    QString get_user() const;
    QString get_role() const;

    void clear(); // every key and the stored token; on disk at once

    bool get_minimize_to_tray() const;
    void set_minimize_to_tray(bool val); // reaches the disk at the next automatic sync

    // The stored interface language code (set through LanguageManager::set_language).
    QString language() const;

    // Any setting by its key (core/setting_keys.h).
    QVariant get_setting(const QString &key, const QVariant &default_value = {}) const;
    void set_setting(const QString &key, const QVariant &value); // on disk at once

    // Path of the settings file (for diagnostics and tests).
    QString file_name() const;

private:
    SettingsManager();

    std::unique_ptr<QSettings> _settings;
};
