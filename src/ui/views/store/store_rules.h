#pragma once

#include "core/records.h"

#include <QString>
#include <QStringList>

// What the store shows for a product, decided without any widget. A field of the wrong type counts
// as absent, so it shows the field's default.
namespace store_rules {

// The filter keys of the category buttons, in their order.
QStringList filter_keys();

// Every product for "all"; otherwise those whose category, lower-cased, contains `key` ("tool"
// matches "Tools", "web" matches "Web App"). A product without a category is listed under "all" only.
bool matches_category(const ProductRecord &product, const QString &key);

// Columns of the grid in a container `container_width` pixels wide: the larger of 400 and the
// width less 80, divided by 340 and cut to a whole number, kept from 1 to 4.
int column_count(int container_width);

// A number in its shortest form: 4.5 gives "4.5", 5 gives "5", 49.9 gives "49.9".
QString number_text(double value);

// The member `key` when it is a JSON number, `fallback` otherwise.
double number_field(const ProductRecord &product, const char *key, double fallback = 0.0);

// The text of a priced product's button: "$", the price, " - " and `buy_text` ("$4.99 - Buy").
QString price_text(double price, const QString &buy_text);

// The card's category icon (path data of Icons): "web" in the lower-cased category gives GLOBE,
// "database" DATABASE, anything else BOX; a product without a category counts as "Tool".
QString category_icon(const ProductRecord &product);

// The downloads figure printed as the catalogue gave it: a number or a text; "0" otherwise.
QString downloads_text(const ProductRecord &product);

// Of the first two entries of the tags, those that are texts.
QStringList shown_tags(const ProductRecord &product);

// The label of one tag: "official" and "verified" (in any letter case) become `official_text` and
// `verified_text`, any other tag shows itself.
QString tag_text(const QString &tag, const QString &official_text, const QString &verified_text);

} // namespace store_rules
