#pragma once

#include <QString>

// The keys of the settings file (core/settings_manager.h), each written here and nowhere else. They
// are the names stored in users' files: a key renamed here loses what was stored under the old one.
namespace setting_keys {

// The interface language code (SettingsManager::language()).
inline const QString LANGUAGE = QStringLiteral("language");
// Whether the first-run setup has ended with a sign-in.
inline const QString SETUP_COMPLETE = QStringLiteral("setup_complete");
// The signed-in user's name and role.
inline const QString USER_NAME = QStringLiteral("user_name");
inline const QString USER_ROLE = QStringLiteral("user_role");
// Present only when the credential store refused the last sign-in's token: the store's reason.
inline const QString TOKEN_NOT_KEPT = QStringLiteral("token_not_kept");
// Whether closing the main window keeps the program in the notification area.
inline const QString MINIMIZE_TO_TRAY = QStringLiteral("minimize_to_tray");
// Whether the program starts when the user logs on.
inline const QString START_ON_BOOT = QStringLiteral("start_on_boot");
// The services (RunnerManager): how long a stop waits for a service to end by itself, whether the
// services running at quit start again at the next start, and which ones those were.
inline const QString SERVICE_STOP_GRACE_MS = QStringLiteral("service_stop_grace_ms");
inline const QString RESTORE_SERVICES = QStringLiteral("restore_services");
inline const QString SERVICES_RUNNING_AT_QUIT = QStringLiteral("services_running_at_quit");
// The named addresses (AddressRouter): whether they are wanted, and the router's port.
inline const QString NAMED_ADDRESSES = QStringLiteral("named_addresses");
inline const QString ROUTER_PORT = QStringLiteral("router_port");

// The credential store's entry for the sign-in token: never a key of the settings file.
inline const QString AUTH_TOKEN_ENTRY = QStringLiteral("auth_token");

} // namespace setting_keys
