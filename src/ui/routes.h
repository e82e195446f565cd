#pragma once

#include <QList>
#include <QString>

// The route names of the main window's pages and the sidebar's navigation table: the one place
// both the sidebar and the main window read them from.
namespace routes {

inline const QString home = QStringLiteral("home");
inline const QString services = QStringLiteral("services");
inline const QString library = QStringLiteral("library");
inline const QString store = QStringLiteral("store");
inline const QString console = QStringLiteral("console");
inline const QString settings = QStringLiteral("settings");

struct NavEntry {
    QString route;
    QString key;  // translation key of the entry's label
    QString icon; // path data of Icons
    bool after_stretch = false;
};

// The sidebar's entries from the top; "console" has none.
const QList<NavEntry> &nav_entries();

} // namespace routes
