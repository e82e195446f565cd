/*
 * Starts the demo portal as a child process and walks through its sign-in form over HTTP.
 * DemoPortalProcess blocks in its constructor while it waits for the portal to print its address,
 * and ends the process in its destructor. PortalSignIn is asynchronous: one request fetches the
 * form, a second submits it, and the results are ready once done is true, which needs a running
 * event loop.
 */
#include "demo_portal_process.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QUrlQuery>

DemoPortalProcess::DemoPortalProcess()
{
    _process.start(QStringLiteral(HALVEX_BINARY_DIR "/halvex-demo-portal"),
                   {QStringLiteral("--port"), QStringLiteral("0")});
    if (!_process.waitForStarted())
        return;
    // It prints "listening on <address>" once it accepts connections.
    while (_process.waitForReadyRead(10000)) {
        const QString line = QString::fromUtf8(_process.readLine()).trimmed();
        if (line.startsWith(QLatin1String("listening on "))) {
            // 13 is the length of the prefix with its trailing space, so only the address remains.
            _base = line.mid(13);
            return;
        }
    }
}

DemoPortalProcess::~DemoPortalProcess()
{
    if (_process.state() != QProcess::NotRunning) {
        _process.kill();
        _process.waitForFinished(5000);
    }
}

PortalSignIn::PortalSignIn(QObject *parent) : QObject(parent), _network(new QNetworkAccessManager(this))
{
}

void PortalSignIn::sign_in(const QUrl &login_page, const QString &user, const QString &role)
{
    done = false;
    QNetworkReply *form = _network->get(QNetworkRequest(login_page));
    connect(form, &QNetworkReply::finished, this, [this, form, login_page, user, role] {
        form->deleteLater();
        form_status = form->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QString page = QString::fromUtf8(form->readAll());
        const QRegularExpressionMatch action =
            QRegularExpression(QStringLiteral("<form method=\"get\" action=\"([^\"]+)\">")).match(page);
        const QRegularExpressionMatch redirect =
            QRegularExpression(QStringLiteral("name=\"redirect\" value=\"([^\"]*)\"")).match(page);
        if (form_status != 200 || !action.hasMatch() || !redirect.hasMatch()) {
            error = QStringLiteral("no sign-in form: ") + page.left(300);
            done = true;
            return;
        }
        // The form's action may be relative: submit, found on /a/login, becomes /a/submit.
        QUrl submit = login_page.resolved(QUrl(action.captured(1)));
        QUrlQuery fields;
        // The HTML escape is undone first, so a value written as x?a=1&amp;b=2 is sent on as
        // x?a=1&b=2.
        fields.addQueryItem(QStringLiteral("redirect"),
                            redirect.captured(1).replace(QLatin1String("&amp;"), QLatin1String("&")));
        fields.addQueryItem(QStringLiteral("user"), user);
        fields.addQueryItem(QStringLiteral("role"), role);
        submit.setQuery(fields);
        QNetworkReply *answer = _network->get(QNetworkRequest(submit));
        connect(answer, &QNetworkReply::finished, this, [this, answer] {
            answer->deleteLater();
            final_url = answer->url();
            final_body = answer->readAll();
            if (answer->error() != QNetworkReply::NoError)
                error = answer->errorString();
            // Set last, so whoever waits on done finds the other fields filled, after a network
            // error too.
            done = true;
        });
    });
}
