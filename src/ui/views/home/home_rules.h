#pragma once

#include <QDate>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>

// The dashboard's rules that need no widget.
namespace home_rules {

// The translation key of the greeting for a local hour from 0 to 23: morning from 6 to 11,
// afternoon from 12 to 17, evening from 18 to 21, night from 22 to 5.
QString greeting_key(int hour);

// The date as the dashboard writes it: "5 Mart 2024, Salı" for the language "tr", "Tuesday,
// March 5, 2024" for any other.
QString date_text(const QDate &date, const QString &language);

// The text a feed row shows for a piece of service output: without leading and trailing white space,
// cut to its first 100 characters followed by "..." when longer. Nothing when only white space is left.
std::optional<QString> feed_text(QStringView output);
constexpr qsizetype feed_text_limit = 100;

// The last component of a deployment path (its folder name), with "/" and "\" both taken as separators
// and trailing ones ignored.
QString source_name(const QString &path);

// The status pill's icon colour and text key for `active` running services out of `total`.
struct PillLook {
    QString colour;
    QString key;
};
PillLook status_pill(int active, int total);

// "7.9 GB": bytes in units of 1024^3 with one decimal.
QString memory_text(std::uint64_t bytes);
// "49.4": a percentage with one decimal.
QString percent_text(double percent);

} // namespace home_rules
