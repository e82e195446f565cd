#include "core/oauth_request.h"

#include <QTest>
#include <QVariantMap>

using Answer = OAuthRequestOutcome::Answer;
Q_DECLARE_METATYPE(OAuthRequestOutcome::Answer)

namespace {

QVariant sign_in(const QString &token, const QString &user = QStringLiteral("Unknown"),
                 const QString &role = QStringLiteral("User"))
{
    return QVariantMap{
        {QStringLiteral("token"), token}, {QStringLiteral("user"), user}, {QStringLiteral("role"), role}};
}

QByteArray get(const QByteArray &path)
{
    return "GET " + path + " HTTP/1.1\r\nHost: localhost:55667\r\nAccept: text/html\r\n\r\n";
}

} // namespace

class TestOAuthRequest : public QObject {
    Q_OBJECT

private slots:
    void outcomes_data();
    void outcomes();
    void handling_failures_data();
    void handling_failures();
};

void TestOAuthRequest::outcomes_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<QVariant>("result");

    const QVariant no_signal;
    const QVariant no_token = QStringLiteral("error:no_token");

    QTest::newRow("token only") << get("/callback?token=abc123") << Answer::Success << sign_in("abc123");
    QTest::newRow("all three") << get("/callback?token=t0k&user=Ay%C5%9Fe+Y%C4%B1lmaz&role=Admin")
                               << Answer::Success
                               << sign_in("t0k", QString::fromUtf8("Ayşe Yılmaz"), "Admin");
    QTest::newRow("plus for spaces") << get("/callback?user=Jane+Q+Doe&token=t") << Answer::Success
                                     << sign_in("t", "Jane Q Doe");
    QTest::newRow("user and role decoded twice")
        << get("/callback?token=t&user=Ay%25C5%259Fe&role=Super%2520Admin") << Answer::Success
        << sign_in("t", QString::fromUtf8("Ayşe"), "Super Admin");
    QTest::newRow("second pass keeps plus")
        << get("/callback?token=t&user=a%2Bb") << Answer::Success << sign_in("t", "a+b");
    QTest::newRow("token decoded once")
        << get("/callback?token=a%2541+b%2Bc") << Answer::Success << sign_in("a%41 b+c");
    QTest::newRow("stray percent kept")
        << get("/callback?token=100%&user=%zz%4") << Answer::Success << sign_in("100%", "%zz%4");
    QTest::newRow("raw non-ASCII")
        << QString::fromUtf8("GET /callback?token=ş&user=Gül HTTP/1.1\r\n").toUtf8() << Answer::Success
        << sign_in(QString::fromUtf8("ş"), QString::fromUtf8("Gül"));
    QTest::newRow("invalid UTF-8 in an escape")
        << get("/callback?token=a%FFb") << Answer::Success << sign_in(QString::fromUtf8("a\uFFFDb"));
    QTest::newRow("first of two tokens")
        << get("/callback?token=first&token=second") << Answer::Success << sign_in("first");
    QTest::newRow("empty values dropped")
        << get("/callback?token=&token=later&user=&role=") << Answer::Success << sign_in("later");
    QTest::newRow("extra keys ignored") << get("/callback?state=x&token=t&user=u&role=r&lang=tr")
                                        << Answer::Success << sign_in("t", "u", "r");
    QTest::newRow("escaped key") << get("/callback?to%6Ben=t&token=x") << Answer::Success << sign_in("t");
    QTest::newRow("no line feed") << QByteArray("GET /callback?token=t HTTP/1.1") << Answer::Success
                                  << sign_in("t");
    QTest::newRow("no version, carriage return")
        << QByteArray("GET /callback?token=t\r\n\r\n") << Answer::Success << sign_in("t");
    QTest::newRow("fragment ends the query")
        << get("/callback?token=t#&user=x") << Answer::Success << sign_in("t");

    QTest::newRow("empty token") << get("/callback?token=") << Answer::Failure << no_token;
    QTest::newRow("token key without value")
        << get("/callback?token&user=u&xtoken=") << Answer::Failure << no_token;
    QTest::newRow("token= outside the query") << get("/callback/token=abc") << Answer::Failure << no_token;
    QTest::newRow("token= in the fragment") << get("/callback#?token=abc") << Answer::Failure << no_token;
    QTest::newRow("only a similar key") << get("/callback?mytoken=abc") << Answer::Failure << no_token;

    QTest::newRow("icon request") << get("/favicon.ico") << Answer::Failure << no_signal;
    QTest::newRow("token only in a header")
        << QByteArray("GET /callback HTTP/1.1\r\nX-A: token=abc\r\n\r\n") << Answer::Failure << no_signal;
    QTest::newRow("bare GET") << QByteArray("GET\r\n\r\n") << Answer::Failure << no_signal;
    QTest::newRow("double space") << QByteArray("GET  /callback?token=t HTTP/1.1\r\n") << Answer::Failure
                                  << no_signal;

    QTest::newRow("POST") << QByteArray("POST /callback?token=t HTTP/1.1\r\n\r\n") << Answer::None
                          << no_signal;
    QTest::newRow("GET on a later line")
        << QByteArray("PUT /callback?token=t HTTP/1.1\r\nX: GET\r\n\r\n") << Answer::None << no_signal;
    QTest::newRow("lower-case get") << QByteArray("get /callback?token=t HTTP/1.1\r\n") << Answer::None
                                    << no_signal;
    QTest::newRow("nothing") << QByteArray() << Answer::None << no_signal;
}

void TestOAuthRequest::outcomes()
{
    QFETCH(QByteArray, request);
    QFETCH(Answer, answer);
    QFETCH(QVariant, result);

    const OAuthRequestOutcome outcome = parse_oauth_request(request);
    QCOMPARE(outcome.answer, answer);
    QCOMPARE(outcome.result, result);
    QVERIFY(outcome.error.isEmpty());
}

// Failures met while handling: a description for the console, "error:" and it in the signal, the
// failure page, and never the token in any of it.
void TestOAuthRequest::handling_failures_data()
{
    QTest::addColumn<QByteArray>("request");

    QTest::newRow("invalid byte") << QByteArray("GET /callback?token=s3cret\xff HTTP/1.1\r\n\r\n");
    QTest::newRow("truncated sequence") << QByteArray("GET /callback?token=s3cret HTTP/1.1\r\n\r\n\xc5");
    QTest::newRow("encoded surrogate") << QByteArray("GET /callback?token=s3cret\xed\xa0\x80 HTTP/1.1\r\n");
    QTest::newRow("invalid byte without GET") << QByteArray("\xfe\xff");
    QTest::newRow("unclosed bracket in host") << get("//[::1/callback?token=s3cret");
    QTest::newRow("invalid host") << get("http://ex%zzample/callback?token=s3cret");
    QTest::newRow("port out of range") << get("http://localhost:99999/callback?token=s3cret");
}

void TestOAuthRequest::handling_failures()
{
    QFETCH(QByteArray, request);

    const OAuthRequestOutcome outcome = parse_oauth_request(request);
    QCOMPARE(outcome.answer, Answer::Failure);
    QVERIFY(!outcome.error.isEmpty());
    QCOMPARE(outcome.result, QVariant(QStringLiteral("error:") + outcome.error));
    QVERIFY2(!outcome.error.contains(QLatin1String("s3cret")), qPrintable(outcome.error));
}

QTEST_GUILESS_MAIN(TestOAuthRequest)
#include "test_oauth_request.moc"
