#pragma once

#include <QString>
#include <QUrl>
#include <QVariant>

#include <functional>

class OAuthListener;
class QObject;

// Starts a browser sign-in: a callback listener on the loopback address and the portal's login page
// in the user's browser, with the callback as its redirect.
class SignInHandoff {
public:
    SignInHandoff() = delete;

    static constexpr quint16 CALLBACK_PORT = 55667;
    static inline const QString CALLBACK_URL = QStringLiteral("http://localhost:55667/callback");
    static inline const QString PORT_BUSY_TEXT = QStringLiteral("Port Error: 55667 busy.");

    // The portal's login page: base address, path "/login" and the query "redirect=" followed by the
    // callback address, written without percent-encoding.
    static QUrl login_url();

    // A new listener (a child of `parent`) on 127.0.0.1:55667 whose `token_recieved` reaches
    // `on_result`; then `open_browser` is called with the login page, its result ignored. When the port
    // is taken no listener is left and nullptr is returned: show PORT_BUSY_TEXT; a later call retries.
    static OAuthListener *start(QObject *parent, const std::function<void(const QVariant &)> &on_result,
                                const std::function<bool(const QUrl &)> &open_browser);
};
