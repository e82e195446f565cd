/*
 * Gathers the program's identity strings as inline statics, so including sources share one
 * definition without a .cpp.
 */
#pragma once

#include <QString>

// The application's identity.
struct Config {
    static inline const QString APP_ID = QStringLiteral("Kormen.Halvex.v10");
    static inline const QString VERSION = QStringLiteral("10.0.0");
    static inline const QString ORG_NAME = QStringLiteral("KORMEN");
    static inline const QString APP_NAME = QStringLiteral("Halvex");
};
