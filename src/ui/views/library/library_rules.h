#pragma once

#include "core/records.h"

#include <QString>
#include <QStringList>

// What the library shows for an installed app and which apps it lists, decided without any widget.
// A field of the wrong type counts as absent.
namespace library_rules {

// The category keys of the buttons, "all" first.
QStringList category_keys();

// The group of the category buttons: the lower-cased category (absent counts as "Tool") containing
// "web" gives "web"; otherwise containing "data" or "sql" gives "database"; otherwise "tool".
QString category_group(const InstalledApp &app);

// The icon on cards and rows (path data of Icons): "web" gives GLOBE, "database" or "sql" DATABASE,
// anything else BOX. It differs from the group: "Data Tools" is grouped under "database" but shows BOX.
QString category_icon(const InstalledApp &app);

// The name shown and searched: the metadata's name when it is a text, otherwise the default name of
// the folder, and "Unknown" without either.
QString app_name(const InstalledApp &app);

// The description when it is a text, empty otherwise.
QString app_description(const InstalledApp &app);

// What the deploy dialog copies: the folder name, or the id when that is missing.
QString source_name(const InstalledApp &app);

// True when the app is listed: the search text is empty or, lower-cased, is part of the lower-cased
// name (only the name is searched), and `category` is "all" or the app's group.
bool is_listed(const InstalledApp &app, const QString &search, const QString &category);

// The grid of cards: its margins and spacing, and the narrowest a card may get. A card spends 308 px
// on its margins, icon and two buttons; the rest is the room for its name and description, enough
// for a usual name and the longest words of a description.
constexpr int grid_margin = 30;
constexpr int grid_spacing = 20;
constexpr int card_min_width = 450;

// Columns of the grid for a scroll area `scroll_width` pixels wide (800 when it is 80 or less, before
// the page is laid out): as many cards of at least card_min_width as fit beside each other between
// the margins, from 1 to 3. 2 columns from 980 px on, 3 from 1450 px on.
int column_count(int scroll_width);

} // namespace library_rules
