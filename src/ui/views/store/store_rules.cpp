/*
 * Pure functions that turn loosely typed product records into what the store shows: category
 * matches, the column count, number and price texts, icons and tags. Fields are checked for their
 * type before they are read, so a missing or odd value ends in a fallback instead of an exception.
 */
#include "ui/views/store/store_rules.h"

#include "ui/widgets/icons.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace store_rules {

namespace {

// Lower case lets the substring tests below ignore how the catalogue spells a category.
QString lower_category(const ProductRecord &product, const QString &fallback)
{
    return record_text(product, "category", fallback).toLower();
}

} // namespace

QStringList filter_keys()
{
    return {QStringLiteral("all"), QStringLiteral("web"), QStringLiteral("database"), QStringLiteral("tool")};
}

bool matches_category(const ProductRecord &product, const QString &key)
{
    if (key == QLatin1String("all"))
        return true;
    // A substring test, so "Web Tools" matches both "web" and "tool". An empty category contains
    // none of the named keys and shows under "all" alone.
    return lower_category(product, QString()).contains(key);
}

int column_count(int container_width)
{
    // 80 px is set aside before dividing: 760 gives 680 / 340 = 2 columns, 2000 gives 5, clamped
    // to 4. The floor of 400 still yields one column.
    const int width = std::max(400, container_width - 80);
    return std::clamp(width / 340, 1, 4);
}

QString number_text(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("0");
    std::array<char, 32> buffer{};
    // Writes the shortest text that reads back as the same double, independent of locale: 4.5
    // gives "4.5", 5.0 gives "5". It adds no terminator, hence the explicit length below.
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return QString::fromLatin1(buffer.data(), result.ptr - buffer.data());
}

double number_field(const ProductRecord &product, const char *key, double fallback)
{
    if (!product.is_object())
        return fallback;
    const auto it = product.find(key);
    // A number stored as a string isn't converted; it gives the fallback.
    if (it == product.end() || !it->is_number())
        return fallback;
    return it->get<double>();
}

QString price_text(double price, const QString &buy_text)
{
    return QStringLiteral("$") + number_text(price) + QStringLiteral(" - ") + buy_text;
}

QString category_icon(const ProductRecord &product)
{
    const QString category = lower_category(product, QStringLiteral("Tool"));
    // The first match wins, so "Web database" gets the globe.
    if (category.contains(QLatin1String("web")))
        return Icons::GLOBE;
    if (category.contains(QLatin1String("database")))
        return Icons::DATABASE;
    return Icons::BOX;
}

QString downloads_text(const ProductRecord &product)
{
    const auto it = product.is_object() ? product.find("downloads") : product.end();
    if (it == product.end())
        return QStringLiteral("0");
    // Text is shown as it stands, so a count like "10k+" survives.
    if (it->is_string())
        return from_utf8(it->get<std::string>());
    // Tested before the signed case, because is_number_integer() is also true for unsigned values
    // and a very large count would not fit in an int64.
    if (it->is_number_unsigned())
        return QString::number(it->get<std::uint64_t>());
    if (it->is_number_integer())
        return QString::number(it->get<std::int64_t>());
    if (it->is_number_float())
        return number_text(it->get<double>());
    return QStringLiteral("0");
}

QStringList shown_tags(const ProductRecord &product)
{
    QStringList tags;
    const auto it = product.is_object() ? product.find("tags") : product.end();
    if (it == product.end() || !it->is_array())
        return tags;
    // The limit counts positions, not strings: [5, "a", "b"] gives just "a".
    for (std::size_t i = 0; i < it->size() && i < 2; ++i) {
        const Record &tag = (*it)[i];
        if (tag.is_string())
            tags.append(from_utf8(tag.get<std::string>()));
    }
    return tags;
}

// Swaps the two known tags for their translations, ignoring case; other tags pass unchanged.
QString tag_text(const QString &tag, const QString &official_text, const QString &verified_text)
{
    if (tag.compare(QLatin1String("official"), Qt::CaseInsensitive) == 0)
        return official_text;
    if (tag.compare(QLatin1String("verified"), Qt::CaseInsensitive) == 0)
        return verified_text;
    return tag;
}

} // namespace store_rules
