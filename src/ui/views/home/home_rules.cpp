/*
 * Stateless helpers that turn plain numbers, dates and text into what the home page shows. Wording
 * that needs translating is returned as a key, which PageHome passes through i18n::tr; the other
 * results are ready to display.
 */
#include "ui/views/home/home_rules.h"

#include "ui/theme.h"

#include <QLocale>

namespace home_rules {

QString greeting_key(int hour)
{
    if (hour >= 6 && hour <= 11)
        return QStringLiteral("home.good_morning");
    if (hour >= 12 && hour <= 17)
        return QStringLiteral("home.good_afternoon");
    if (hour >= 18 && hour <= 21)
        return QStringLiteral("home.good_evening");
    // Whatever the three ranges leave over lands here: 22 and 23, 0 to 5, and also an hour outside
    // the day such as -1.
    return QStringLiteral("home.good_night");
}

QString date_text(const QDate &date, const QString &language)
{
    if (language == QLatin1String("tr"))
        return QLocale(QLocale::Turkish, QLocale::Turkey).toString(date, QStringLiteral("d MMMM yyyy, dddd"));
    return QLocale(QLocale::English, QLocale::UnitedStates)
        .toString(date, QStringLiteral("dddd, MMMM d, yyyy"));
}

std::optional<QString> feed_text(QStringView output)
{
    // Only the kept part is copied: output can be large and arrive very often.
    qsizetype start = 0;
    qsizetype end = output.size();
    while (start < end && output.at(start).isSpace())
        ++start;
    while (end > start && output.at(end - 1).isSpace())
        --end;
    if (start == end)
        return std::nullopt;
    // Exactly 100 characters pass uncut, while 101 become the first 100 plus three dots, so a
    // result can be 103 long.
    const QStringView kept = output.sliced(start, end - start);
    if (kept.size() <= feed_text_limit)
        return kept.toString();
    return kept.first(feed_text_limit).toString() + QStringLiteral("...");
}

QString source_name(const QString &path)
{
    qsizetype end = path.size();
    while (end > 0 && (path.at(end - 1) == QLatin1Char('/') || path.at(end - 1) == QLatin1Char('\\')))
        --end;
    // For "/srv/app/" the first loop moves end from 9 to 8 and the second stops start at 5, which
    // gives "app". A path made only of separators gives an empty string.
    qsizetype start = end;
    while (start > 0 && path.at(start - 1) != QLatin1Char('/') && path.at(start - 1) != QLatin1Char('\\'))
        --start;
    return path.mid(start, end - start);
}

PillLook status_pill(int active, int total)
{
    // Without the check on total, 0 of 0 would count as fully active; it falls through to idle
    // instead.
    if (active == total && total > 0)
        return {Theme::SUCCESS, QStringLiteral("home.system_active")};
    if (active > 0)
        return {QStringLiteral("#f59e0b"), QStringLiteral("home.some_stopped")};
    return {QStringLiteral("#71717a"), QStringLiteral("home.system_idle")};
}

QString memory_text(std::uint64_t bytes)
{
    // 1610612736 bytes give "1.5 GB".
    return QString::number(static_cast<double>(bytes) / 1073741824.0, 'f', 1) + QStringLiteral(" GB");
}

QString percent_text(double percent)
{
    return QString::number(percent, 'f', 1);
}

} // namespace home_rules
