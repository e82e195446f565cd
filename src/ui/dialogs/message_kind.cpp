/*
 * Turns a message kind given as text into the colour and icon that represent it, with unknown
 * kinds treated as "info".
 */
#include "ui/dialogs/message_kind.h"

#include "ui/theme.h"
#include "ui/widgets/icons.h"

namespace message_kind {

// The comparison is exact, so "Error" or an empty string becomes "info". Both lookups below go
// through here, which keeps colour and icon in agreement.
QString normalised(const QString &kind)
{
    if (kind == QLatin1String("success") || kind == QLatin1String("warning") ||
        kind == QLatin1String("error"))
        return kind;
    return QStringLiteral("info");
}

QString colour(const QString &kind)
{
    const QString known = normalised(kind);
    if (known == QLatin1String("success"))
        return QStringLiteral("#22c55e");
    if (known == QLatin1String("warning"))
        return QStringLiteral("#eab308");
    if (known == QLatin1String("error"))
        return Theme::ERROR;
    return Theme::ACCENT;
}

QString icon(const QString &kind)
{
    const QString known = normalised(kind);
    if (known == QLatin1String("success"))
        return Icons::CHECK;
    if (known == QLatin1String("warning"))
        return Icons::ALERT;
    if (known == QLatin1String("error"))
        return Icons::CLOSE;
    return Icons::INFO;
}

} // namespace message_kind
