/*
 * Holds the handlers of both web schemes from construction to destruction.
 */
#include "url_catcher.h"

#include <QDesktopServices>

UrlCatcher::UrlCatcher()
{
    // Qt finds the slot by this name when an address is opened.
    QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open");
}

UrlCatcher::~UrlCatcher()
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
}
