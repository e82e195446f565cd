// AssetManager::load_font needs the GUI font database, so it lives in the UI library.
#include "asset_manager.h"

#include <QFontDatabase>
#include <QStringList>

// Looks for the file in assets/fonts, then in fonts. A missing file, a failed registration or a
// file without families falls through to an Outfit the system has, and last to the fixed name
// "Segoe UI".
QString AssetManager::load_font()
{
    auto path = get_path(QStringLiteral("Outfit-Regular.ttf"), QStringLiteral("assets/fonts"));
    if (!path)
        path = get_path(QStringLiteral("Outfit-Regular.ttf"), QStringLiteral("fonts"));
    if (path) {
        const int id = QFontDatabase::addApplicationFont(*path);
        if (id >= 0) {
            const QStringList families = QFontDatabase::applicationFontFamilies(id);
            if (!families.isEmpty())
                return families.first();
        }
    }
    if (QFontDatabase::families().contains(QStringLiteral("Outfit")))
        return QStringLiteral("Outfit");
    return QStringLiteral("Segoe UI");
}
