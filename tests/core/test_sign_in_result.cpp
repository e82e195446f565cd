/*
 * Hands SignInResult::apply() the texts and maps a sign-in can end with, and checks three places
 * after it: the returned outcome, the process-wide settings and the token in the credential store.
 * A table drives the single results; the last slot applies two in a row to see what the second
 * leaves of the first. apply() changes shared state, so init() clears settings and token before
 * each table row as well as each slot.
 */
#include "core/setting_keys.h"
#include "core/settings_manager.h"
#include "core/sign_in_result.h"

#include <QFile>
#include <QTest>
#include <QVariantMap>

#include <optional>

namespace {

// No entry gives nullopt, which the tests keep apart from an entry holding an empty token.
std::optional<QString> token_in_store()
{
    return SettingsManager::token_store().read(setting_keys::AUTH_TOKEN_ENTRY);
}

// The file's raw bytes, or nothing if it can't be opened.
QByteArray settings_file()
{
    QFile file(SettingsManager::get().file_name());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Applying a sign-in's result with a working credential store (the Secret Service of the test's bus).
class TestSignInResult : public QObject {
    Q_OBJECT

private slots:
    void init() { SettingsManager::get().clear(); }

    void applies_the_result_data()
    {
        QTest::addColumn<QVariant>("result");
        QTest::addColumn<bool>("signed_in");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("error");

        // An invalid `user` leaves the key out of the map, so a missing name and a blank one are
        // separate cases.
        const auto map = [](const char *token, const QVariant &user, const char *role) {
            QVariantMap fields{{QStringLiteral("token"), QString::fromUtf8(token)},
                               {QStringLiteral("role"), QString::fromUtf8(role)}};
            if (user.isValid())
                fields.insert(QStringLiteral("user"), user);
            return QVariant(fields);
        };
        QTest::newRow("callback without token") << QVariant(QStringLiteral("error:no_token")) << false << ""
                                                << ""
                                                << ""
                                                << "error:no_token";
        QTest::newRow("any text with error")
            << QVariant(QStringLiteral("handler error: closed")) << false << ""
            << ""
            << ""
            << "handler error: closed";
        QTest::newRow("sign-in") << map("tok-1", QString::fromUtf8("Ayşe Kaya"), "Developer") << true
                                 << QString::fromUtf8("Ayşe Kaya") << "Developer"
                                 << "tok-1"
                                 << "";
        // Two spaces count as no name, and the outcome already carries the default instead of the
        // blanks.
        QTest::newRow("blank name keeps the default")
            << map("tok-2", QStringLiteral("  "), "Tester") << true << "Demo User"
            << "Tester"
            << "tok-2"
            << "";
        QTest::newRow("no name keeps the default")
            << map("tok-3", QVariant(), "Viewer") << true << "Demo User"
            << "Viewer"
            << "tok-3"
            << "";
        // Only a text holding "error" is a failure; any other text reads as a sign-in without fields.
        QTest::newRow("text without error") << QVariant(QStringLiteral("done")) << true << "Demo User"
                                            << ""
                                            << ""
                                            << "";
    }

    void applies_the_result()
    {
        QFETCH(QVariant, result);
        QFETCH(bool, signed_in);
        QFETCH(QString, user);
        QFETCH(QString, role);
        QFETCH(QString, token);
        QFETCH(QString, error);

        const SignInResult outcome = SignInResult::apply(result);
        QCOMPARE(outcome.signed_in, signed_in);
        // The store works in this test, so ok and signed_in agree in each row.
        QCOMPARE(outcome.ok, signed_in);
        QCOMPARE(outcome.user, user);
        QCOMPARE(outcome.error, error);

        SettingsManager &settings = SettingsManager::get();
        QCOMPARE(settings.is_setup_completed(), signed_in);
        QVERIFY(!settings.token_not_kept_reason());
        // After a failure outcome.user is empty, yet the settings still answer with the default
        // user, because nothing was saved.
        if (!signed_in) {
            QCOMPARE(settings.get_user(), SettingsManager::DEFAULT_USER);
            QVERIFY(!token_in_store());
            return;
        }
        QCOMPARE(settings.get_user(), user);
        QCOMPARE(settings.get_role(), role);
        // For the row "text without error" this expects an entry with an empty token, not a
        // missing one.
        QCOMPARE(token_in_store(), std::optional<QString>(token));
        // An empty search text is found in any content, so a row without a token would fail here.
        if (!token.isEmpty())
            QVERIFY(!settings_file().contains(token.toUtf8()));
    }

    // A sign-in whose token is kept ends what an earlier refusal of the store left behind.
    void a_kept_token_ends_an_earlier_refusal()
    {
        SettingsManager &settings = SettingsManager::get();
        // Planted by hand, since a working store gives no refusal of its own.
        settings.set_setting(setting_keys::TOKEN_NOT_KEPT, QStringLiteral("the store was locked"));
        QCOMPARE(settings.token_not_kept_reason(),
                 std::optional<QString>(QStringLiteral("the store was locked")));

        const SignInResult outcome =
            SignInResult::apply(QVariantMap{{QStringLiteral("token"), QStringLiteral("tok-4")},
                                            {QStringLiteral("user"), QStringLiteral("Deniz")}});
        QVERIFY(outcome.ok);
        QVERIFY(!settings.token_not_kept_reason());
        // The key itself has to leave the file; an emptied value would not do.
        QVERIFY(!settings_file().contains("token_not_kept"));

        // A failed sign-in afterwards leaves the earlier one as it was.
        QVERIFY(!SignInResult::apply(QStringLiteral("error:no_token")).signed_in);
        // No clear() ran between the two calls, so name and token must still be those of the
        // first.
        QCOMPARE(settings.get_user(), QStringLiteral("Deniz"));
        QCOMPARE(token_in_store(), std::optional<QString>(QStringLiteral("tok-4")));
    }
};

// Starts a QCoreApplication, which is enough as no window is opened.
QTEST_GUILESS_MAIN(TestSignInResult)
#include "test_sign_in_result.moc"
