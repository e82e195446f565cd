/*
 * Holds the callback port before the browser is involved: start binds a new listener, connects its
 * signal and only then hands the address from login_url to open_browser.
 */
#include "core/sign_in_handoff.h"

#include "core/oauth_listener.h"
#include "core/portal_address.h"

#include <QHostAddress>

QUrl SignInHandoff::login_url()
{
    QString base =
        portal_address::base_url().toString(QUrl::FullyEncoded | QUrl::RemoveQuery | QUrl::RemoveFragment);
    // A base path "/app/" is cut to "/app", so the result holds "/app/login" and not
    // "/app//login".
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return QUrl(base + QStringLiteral("/login?redirect=") + CALLBACK_URL, QUrl::StrictMode);
}

OAuthListener *SignInHandoff::start(QObject *parent, const std::function<void(const QVariant &)> &on_result,
                                    const std::function<bool(const QUrl &)> &open_browser)
{
    auto *listener = new OAuthListener(parent);
    if (!listener->listen_loopback(CALLBACK_PORT)) {
        delete listener;
        return nullptr;
    }
    QObject::connect(listener, &OAuthListener::token_recieved, listener, on_result);
    if (open_browser)
        open_browser(login_url());
    return listener;
}
