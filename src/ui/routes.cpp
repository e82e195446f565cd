/*
 * Builds the navigation table on the first call and returns the same list by reference afterwards;
 * only the settings entry sets after_stretch, the others keep false.
 */
#include "ui/routes.h"

#include "ui/widgets/icons.h"

namespace routes {

const QList<NavEntry> &nav_entries()
{
    static const QList<NavEntry> entries = {
        {home, QStringLiteral("sidebar.home"), Icons::ACTIVITY},
        {library, QStringLiteral("sidebar.library"), Icons::FOLDER},
        {store, QStringLiteral("sidebar.store"), Icons::SHOPPING_BAG},
        {services, QStringLiteral("sidebar.services"), Icons::BOX},
        {settings, QStringLiteral("sidebar.settings"), Icons::SETTINGS, true},
    };
    return entries;
}

} // namespace routes
