/*
 * Chooses the portal and sibling addresses: an environment override wins when is_acceptable passes
 * it, otherwise the built-in address is used. The environment is read anew at each call.
 */
#include "core/portal_address.h"

#include "core/build_config.h"
#include "core/console.h"

#include <QHostAddress>

namespace portal_address {

bool is_acceptable(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    const QString host = url.host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

namespace {

// The build's address, or the override in the environment variable `variable` when it is acceptable.
QUrl configured_url(const char *variable, const char *built_in)
{
    const QByteArray override_text = qgetenv(variable);
    // An unset and an empty variable are treated alike, with no message; a refused override is
    // reported by its variable's name, without the value.
    if (!override_text.isEmpty()) {
        const QUrl url(QString::fromUtf8(override_text));
        if (is_acceptable(url))
            return url;
        console_line(QStringLiteral("[System] Ignoring ") + QLatin1String(variable) +
                     QStringLiteral(": only https or loopback http addresses are accepted"));
    }
    return QUrl(QString::fromUtf8(built_in));
}

} // namespace

QUrl base_url()
{
    return configured_url("HALVEX_PORTAL_URL", build_config::portal_url);
}

QUrl sibling_url()
{
    return configured_url("HALVEX_SIBLING_URL", build_config::sibling_url);
}

} // namespace portal_address
