#include "core/language_manager.h"
#include "core/settings_manager.h"
#include "ui/views/settings/page_settings.h"
#include "ui/views/wizard/sliding_stacked_widget.h"
#include "ui/views/wizard/wizard.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVariantMap>

#include <optional>

namespace {

QVariantMap sign_in(const QString &token)
{
    return {{QStringLiteral("token"), token},
            {QStringLiteral("user"), QStringLiteral("Deniz")},
            {QStringLiteral("role"), QStringLiteral("Admin")}};
}

} // namespace

// What the user is told when a sign-in succeeds but the credential store refuses its token: this
// program runs on a session bus without a Secret Service (tests/CMakeLists.txt).
class TestWizardWithoutStore : public QObject {
    Q_OBJECT

private slots:
    void init() { SettingsManager::get().clear(); }

    void says_the_token_is_not_kept_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("warning"); // followed by the store's reason
        QTest::addColumn<QString>("row_label");
        QTest::addColumn<QString>("row_value");
        QTest::newRow("tr") << "tr" << QString::fromUtf8("Giriş yapıldı, ancak oturum anahtarı saklanamadı: ")
                            << QString::fromUtf8("Oturum anahtarı") << QString::fromUtf8("Saklanmadı");
        QTest::newRow("en") << "en"
                            << "Signed in, but the sign-in token could not be kept: "
                            << "Sign-in token"
                            << "Not kept";
    }

    void says_the_token_is_not_kept()
    {
        QFETCH(QString, code);
        QFETCH(QString, warning);
        QFETCH(QString, row_label);
        QFETCH(QString, row_value);
        LanguageManager::get().load_language(code);

        Wizard wizard;
        wizard.show();
        const QSize size = wizard.size();
        QTest::mouseClick(wizard.btn_next, Qt::LeftButton);
        QTRY_COMPARE(wizard.stack->currentIndex(), 1);
        wizard.on_token(sign_in(QStringLiteral("tok-lost")));

        const std::optional<QString> reason = SettingsManager::get().token_not_kept_reason();
        QVERIFY(reason);
        QVERIFY(!reason->isEmpty());
        QCOMPARE(wizard.status_label->text(), warning + *reason);
        QCOMPARE(wizard.status_label->textFormat(), Qt::PlainText);
        QCOMPARE(wizard.status_label->styleSheet(), QStringLiteral("color: #ef4444"));
        QVERIFY(wizard.status_label->isVisible());

        // The closing step comes as after any sign-in and keeps saying it until the finish button; the
        // long reason wraps instead of widening the window.
        auto *subtitle = wizard.findChild<QLabel *>(QStringLiteral("FinishSubtitle"));
        QVERIFY(subtitle);
        QCOMPARE(subtitle->text(), warning + *reason);
        QCOMPARE(subtitle->textFormat(), Qt::PlainText);
        QTRY_COMPARE_WITH_TIMEOUT(wizard.stack->currentIndex(), 2, 5000);
        QVERIFY(subtitle->isVisible());
        QCOMPARE(wizard.size(), size);

        // The settings page's account group says it as well, with the reason for who asks.
        PageSettings page;
        auto *row = page.findChild<QLabel *>(QStringLiteral("ValueToken"));
        QVERIFY(row);
        QCOMPARE(row->text(), row_value);
        QCOMPARE(row->textFormat(), Qt::PlainText);
        QCOMPARE(row->accessibleName(), row_label);
        QCOMPARE(row->toolTip(), *reason);
        QCOMPARE(row->accessibleDescription(), *reason);
    }

    // Nothing was refused: no sign-in yet, or a sign-in that failed in the browser.
    void says_nothing_without_a_refusal()
    {
        LanguageManager::get().load_language(QStringLiteral("tr"));
        QVERIFY(!PageSettings().findChild<QLabel *>(QStringLiteral("ValueToken")));

        Wizard wizard;
        wizard.on_token(QStringLiteral("error:no_token"));
        QCOMPARE(wizard.status_label->text(), QStringLiteral("Login Failed: error:no_token"));
        QVERIFY(!SettingsManager::get().token_not_kept_reason());
        QVERIFY(!PageSettings().findChild<QLabel *>(QStringLiteral("ValueToken")));
    }
};

QTEST_MAIN(TestWizardWithoutStore)
#include "test_wizard_without_store.moc"
