/*
 * Turns the loosely typed result of a browser sign-in into stored settings and an outcome: an
 * error text returns before the settings are touched, anything else passes through save_auth and
 * then completes the setup.
 */
#include "core/sign_in_result.h"

#include "core/settings_manager.h"

#include <QVariantMap>

SignInResult SignInResult::apply(const QVariant &result)
{
    SignInResult outcome;
    if (result.typeId() == QMetaType::QString) {
        const QString text = result.toString();
        if (text.contains(QLatin1String("error"))) {
            outcome.error = text;
            return outcome;
        }
    }
    const QVariantMap map = result.toMap();
    outcome.user = map.value(QStringLiteral("user")).toString();
    // Trimming serves the test alone: " ann " is stored with its spaces.
    if (outcome.user.trimmed().isEmpty())
        outcome.user = SettingsManager::DEFAULT_USER;
    SettingsManager &settings = SettingsManager::get();
    const CredentialStore::Result stored =
        settings.save_auth(outcome.user, map.value(QStringLiteral("role")).toString(),
                           map.value(QStringLiteral("token")).toString());
    settings.set_setup_completed(true);
    outcome.signed_in = true;
    outcome.ok = stored.ok;
    outcome.error = stored.error;
    return outcome;
}
