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

QUrl base_url()
{
    const QByteArray override_text = qgetenv("HALVEX_PORTAL_URL");
    if (!override_text.isEmpty()) {
        const QUrl url(QString::fromUtf8(override_text));
        if (is_acceptable(url))
            return url;
        console_line(QStringLiteral(
            "[System] Ignoring HALVEX_PORTAL_URL: only https or loopback http addresses are accepted"));
    }
    return QUrl(QString::fromUtf8(build_config::portal_url));
}

} // namespace portal_address
