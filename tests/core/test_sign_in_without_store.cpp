#include "core/credential_store.h"
#include "core/setting_keys.h"
#include "core/settings_manager.h"
#include "core/sign_in_result.h"
#include "support/stdout_capture.h"

#include <QFile>
#include <QSettings>
#include <QTest>
#include <QVariantMap>

#include <optional>

// Applying a sign-in's result when the credential store refuses the token: this program runs on a
// session bus without a Secret Service (tests/CMakeLists.txt).
class TestSignInWithoutStore : public QObject {
    Q_OBJECT

    QString _refusal; // what the store answers a write here

private slots:
    void initTestCase()
    {
        const CredentialStore::Result write =
            SettingsManager::token_store().write(QStringLiteral("probe"), QStringLiteral("x"));
        QVERIFY2(!write.ok, "this program must run without a Secret Service");
        QVERIFY(!write.error.isEmpty());
        _refusal = write.error;
    }

    void init() { SettingsManager::get().clear(); }

    void signs_in_without_keeping_the_token()
    {
        StdoutCapture console;
        const SignInResult outcome =
            SignInResult::apply(QVariantMap{{QStringLiteral("token"), QStringLiteral("tok-lost-123")},
                                            {QStringLiteral("user"), QString::fromUtf8("Ayşe")},
                                            {QStringLiteral("role"), QStringLiteral("Operator")}});
        const QString printed = console.finish();

        QVERIFY(outcome.signed_in);
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.user, QString::fromUtf8("Ayşe"));
        QCOMPARE(outcome.error, _refusal);

        // The rest of the sign-in is kept, and so is the store's reason, also for the next start.
        SettingsManager &settings = SettingsManager::get();
        QCOMPARE(settings.get_user(), QString::fromUtf8("Ayşe"));
        QCOMPARE(settings.get_role(), QStringLiteral("Operator"));
        QVERIFY(settings.is_setup_completed());
        QCOMPARE(settings.token_not_kept_reason(), std::optional<QString>(_refusal));
        QSettings on_disk(settings.file_name(), QSettings::IniFormat);
        QCOMPARE(on_disk.value(setting_keys::TOKEN_NOT_KEPT).toString(), _refusal);

        // The token itself is nowhere: not in the store, the settings file or the console.
        QVERIFY(!SettingsManager::token_store().read(setting_keys::AUTH_TOKEN_ENTRY));
        QFile file(settings.file_name());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains("tok-lost"));
        QVERIFY2(printed.contains(QStringLiteral("the sign-in token was not kept")), qPrintable(printed));
        QVERIFY2(!printed.contains(QStringLiteral("tok-lost")), qPrintable(printed));
    }

    void sign_out_forgets_the_refusal()
    {
        QVERIFY(!SignInResult::apply(QVariantMap{{QStringLiteral("token"), QStringLiteral("t")}}).ok);
        QVERIFY(SettingsManager::get().token_not_kept_reason());
        SettingsManager::get().clear();
        QVERIFY(!SettingsManager::get().token_not_kept_reason());
    }
};

QTEST_GUILESS_MAIN(TestSignInWithoutStore)
#include "test_sign_in_without_store.moc"
