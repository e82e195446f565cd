#pragma once

#include <QSettings>
#include <QString>
#include <QVariant>

#include <memory>

// The user's persistent settings: one INI file in the user scope, organisation "Kormen",
// application "Halvex_Release" or "Halvex_Dev" by run mode. The sign-in token is kept in the
// per-user credential store instead, never in the file.
class SettingsManager {
public:
    static SettingsManager &get();

    static QString organisation();
    static QString application(); // "Halvex_Release" or "Halvex_Dev"

    // What get_user and get_role answer while nothing is stored.
    static inline const QString DEFAULT_USER = QStringLiteral("Demo User");
    static inline const QString DEFAULT_ROLE = QStringLiteral("Administrator");

    bool is_setup_completed() const;
    void set_setup_completed(bool val = true); // reaches the disk at the next automatic sync

    void save_auth(const QString &user, const QString &role, const QString &token); // on disk at once
    QString get_user() const;
    QString get_role() const;

    void clear(); // every key and the stored token; on disk at once

    bool get_minimize_to_tray() const;
    void set_minimize_to_tray(bool val); // reaches the disk at the next automatic sync

    QVariant get_setting(const QString &key, const QVariant &default_value = {}) const;
    void set_setting(const QString &key, const QVariant &value); // on disk at once

    // Path of the settings file (for diagnostics and tests).
    QString file_name() const;

private:
    SettingsManager();

    std::unique_ptr<QSettings> _settings;
};
