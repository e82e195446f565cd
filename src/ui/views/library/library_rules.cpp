/*
 * Turns the loosely typed fields of an app record into the texts, icon and group the library
 * shows, and decides which apps are listed and in how many columns. The functions keep no state,
 * so each result depends on the arguments alone. The filter builds on the same name and group
 * functions that the rest of the library can call, which keeps the search in line with the name on
 * display.
 */
#include "ui/views/library/library_rules.h"

#include "core/deployment_rules.h"
#include "ui/widgets/icons.h"

#include <algorithm>

namespace library_rules {

namespace {

QString lower_category(const InstalledApp &app)
{
    return record_text(app, "category", QStringLiteral("Tool")).toLower();
}

} // namespace

QStringList category_keys()
{
    return {QStringLiteral("all"), QStringLiteral("web"), QStringLiteral("database"), QStringLiteral("tool")};
}

QString category_group(const InstalledApp &app)
{
    const QString category = lower_category(app);
    // "web" is tested first, so a category such as "Web Database" lands in "web" and not in
    // "database".
    if (category.contains(QLatin1String("web")))
        return QStringLiteral("web");
    if (category.contains(QLatin1String("data")) || category.contains(QLatin1String("sql")))
        return QStringLiteral("database");
    return QStringLiteral("tool");
}

QString category_icon(const InstalledApp &app)
{
    const QString category = lower_category(app);
    if (category.contains(QLatin1String("web")))
        return Icons::GLOBE;
    if (category.contains(QLatin1String("database")) || category.contains(QLatin1String("sql")))
        return Icons::DATABASE;
    return Icons::BOX;
}

QString app_name(const InstalledApp &app)
{
    if (app.is_object()) {
        const auto name = app.find("name");
        // A name that is a text is taken even when it is empty; only a missing or non-text name
        // falls back to the folder.
        if (name != app.end() && name->is_string())
            return from_utf8(name->get<std::string>());
    }
    const QString folder = record_text(app, "folder_name");
    return folder.isEmpty() ? QStringLiteral("Unknown") : deployment_rules::folder_display_name(folder);
}

QString app_description(const InstalledApp &app)
{
    return record_text(app, "description");
}

QString source_name(const InstalledApp &app)
{
    const QString folder = record_text(app, "folder_name");
    return folder.isEmpty() ? record_text(app, "id") : folder;
}

bool is_listed(const InstalledApp &app, const QString &search, const QString &category)
{
    if (!search.isEmpty() && !app_name(app).toLower().contains(search.toLower()))
        return false;
    return category == QLatin1String("all") || category == category_group(app);
}

int column_count(int scroll_width)
{
    const int width = scroll_width <= 2 * grid_margin + grid_spacing ? 800 : scroll_width;
    // n cards need n * 450 + (n - 1) * 20 between the margins, so one extra spacing is added
    // before dividing by 470. At 980 px that is 940 / 470 = 2, at 979 px 939 / 470 = 1; at 500 px
    // the division gives 0 and the clamp lifts it to 1.
    return std::clamp((width - 2 * grid_margin + grid_spacing) / (card_min_width + grid_spacing), 1, 3);
}

} // namespace library_rules
