#pragma once

#include <QObject>
#include <QProcess>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;

// The demo portal (build/halvex-demo-portal --port 0) as a child process for the fixture's lifetime.
class DemoPortalProcess {
public:
    DemoPortalProcess();
    ~DemoPortalProcess();

    bool started() const { return !_base.isEmpty(); }
    QString base() const { return _base; } // "http://127.0.0.1:<port>"

private:
    QProcess _process;
    QString _base;
};

// A user at the portal's login page with a plain HTTP client: it loads the page it is sent to, fills
// in the sign-in form (name and role) and submits it, following the portal's redirect to wherever
// the form's hidden "redirect" field points. `done` tells when the last page has arrived.
class PortalSignIn : public QObject {
    Q_OBJECT

public:
    explicit PortalSignIn(QObject *parent = nullptr);

    void sign_in(const QUrl &login_page, const QString &user, const QString &role);

    bool done = false;
    int form_status = 0;   // status of the login page
    QUrl final_url;        // where the redirect ended
    QByteArray final_body; // the page found there
    QString error;

private:
    QNetworkAccessManager *_network;
};
