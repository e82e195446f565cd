/*
 * Runs each case in English and in Turkish and compares whole sentences, not fragments. Each test
 * first calls use(), then builds the dialog or card or provokes the error, and reads the text from
 * the exception or from labels found by object name. Modal windows are read in a callback
 * registered with when_modal() before the window opens; the callback also closes the window, so
 * control comes back to the test.
 */
#include "core/deployment_injector.h"
#include "core/halvex_error.h"
#include "core/language_manager.h"
#include "support/files.h"
#include "support/temp_workdir.h"
#include "support/ui/modal_answer.h"
#include "ui/application_setup.h"
#include "ui/dialogs/deploy_dialog.h"
#include "ui/widgets/library_ad.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

// What the program says follows the interface language, in the places that said it in Turkish
// only (the core's port error, the deploy dialog's overwrite question, the library's advertisement
// card) and in Qt's own folder chooser, which said it in English only.

namespace {

} // namespace

class TestInterfaceLanguage : public QObject {
    Q_OBJECT

    static void use(const QString &code)
    {
        // Two separate sources have to be switched: LanguageManager for the program's own texts
        // and Qt's translation for the dialogs Qt brings along. With only the first, the folder
        // chooser would not follow.
        LanguageManager::get().load_language(code);
        application_setup::install_qt_translation(code);
    }

private slots:
    void port_error_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("en") << "en"
                            << "Invalid port: \"70000\" (must be a whole number from 1 to 65535)";
        QTest::newRow("tr") << "tr"
                            << "Geçersiz port: \"70000\" (1 ile 65535 arasında bir tam sayı olmalı)";
    }

    void port_error()
    {
        QFETCH(QString, code);
        QFETCH(QString, message);
        use(code);
        TempWorkdir work;
        // Stays empty if nothing is thrown, so the comparison at the end also fails when the port
        // is accepted.
        QString error;
        try {
            // The port is passed as text, and 70000 lies above the limit of 65535. The test puts
            // no files into this folder, so the port must be refused without needing any.
            DeploymentInjector::update_deployment(work.path(QStringLiteral("app")), QStringLiteral("70000"),
                                                  QString());
        } catch (const HalvexError &refusal) {
            error = refusal.message();
        }
        QCOMPARE(error, message);
    }

    void overwrite_question_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::newRow("en")
            << "en"
            << "Confirm Installation"
            << "The target folder already holds files.\n\nIf you go on, the folder's contents "
               "will be DELETED COMPLETELY and a clean installation made. Do you confirm?";
        QTest::newRow("tr") << "tr"
                            << "Kurulum Onayı"
                            << "Hedef klasörde dosyalar mevcut.\n\nDevam ederseniz klasör içeriği TAMAMEN "
                               "SİLİNECEK ve temiz kurulum yapılacaktır. Onaylıyor musunuz?";
    }

    // The question before a clean installation into a folder that holds files.
    void overwrite_question()
    {
        QFETCH(QString, code);
        QFETCH(QString, title);
        QFETCH(QString, message);
        use(code);
        TempWorkdir work;
        // The source has to be on disk before the dialog is built, because "app" is looked up in
        // source_list right afterwards. If it were missing, findText() would return -1 and nothing
        // would be selected.
        QVERIFY(write_file(work.systems_root() + QStringLiteral("/app/index.php")));
        const QString target = work.path(QStringLiteral("existing"));
        // This file makes the target a folder with contents, which is the condition for the
        // question.
        QVERIFY(write_file(target + QStringLiteral("/old.txt")));
        QWidget parent;
        DeployDialog dialog(&parent);
        dialog.source_list->setCurrentIndex(dialog.source_list->findText(QStringLiteral("app")));
        dialog.target_field->setText(target);
        dialog.show();
        QString asked_title, asked;
        // Registered before run_deploy(), since both strings are compared as soon as that call
        // returns and must have been filled while the question was open.
        when_modal(this, [&](QWidget *question) {
            // A missing label leaves its string empty and fails the comparison later, while the
            // callback still goes on to answer the question.
            if (auto *label = question->findChild<QLabel *>(QStringLiteral("ModalTitle")))
                asked_title = label->text();
            if (auto *label = question->findChild<QLabel *>(QStringLiteral("DialogMessage")))
                asked = label->text();
            answer(question, QStringLiteral("DialogCancel"));
        });
        dialog.run_deploy();
        QCOMPARE(asked_title, title);
        QCOMPARE(asked, message);
        // The answer was to cancel, so the old file must have survived.
        QVERIFY(QFile::exists(target + QStringLiteral("/old.txt")));
    }

    void advertisement_card_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QStringList>("texts"); // kicker, pitch, call to action
        QTest::newRow("en") << "en"
                            << QStringList{"OUR SISTER PRODUCT VORSA",
                                           "Manage your projects, your team and your customers from one "
                                           "panel.",
                                           "START FOR FREE"};
        QTest::newRow("tr") << "tr"
                            << QStringList{
                                   "KARDEŞ ÜRÜNÜMÜZ VORSA",
                                   "Projelerinizi, ekibinizi ve müşterilerinizi tek panelden yönetin.",
                                   "ÜCRETSİZ BAŞLA"};
    }

    void advertisement_card()
    {
        QFETCH(QString, code);
        QFETCH(QStringList, texts);
        use(code);
        LibraryAd ad;
        // The extra parentheses are needed because QCOMPARE is a macro: the preprocessor would
        // take the commas inside the braces as separators between arguments.
        QCOMPARE(
            (QStringList{ad.findChild<QLabel *>(QStringLiteral("ad_kicker"))->text(),
                         ad.findChild<QLabel *>(QStringLiteral("ad_pitch"))->text(), ad.lbl_cta->text()}),
            texts);
    }

    void folder_chooser_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("look_in");
        QTest::addColumn<QStringList>("buttons");
        // The ampersand marks the keyboard shortcut letter and is part of what text() returns.
        QTest::newRow("en") << "en"
                            << "Look in:" << QStringList{"&Choose", "Cancel"};
        QTest::newRow("tr") << "tr"
                            << "Arama konumu:" << QStringList{"&Seç", "İptal"};
    }

    // The deploy dialog's folder button: Qt's folder chooser in the interface language, opened in the
    // folder where deployments are suggested.
    void folder_chooser()
    {
        QFETCH(QString, code);
        QFETCH(QString, look_in);
        QFETCH(QStringList, buttons);
        use(code);
        TempWorkdir work;
        QWidget parent;
        DeployDialog dialog(&parent);
        dialog.show();
        QString opened_in, label;
        QStringList texts;
        when_modal(this, [&](QWidget *modal) {
            auto *chooser = qobject_cast<QFileDialog *>(modal);
            QVERIFY(chooser);
            opened_in = chooser->directory().absolutePath();
            // This label belongs to Qt's own chooser, so the test works only while the dialog uses
            // that one and not the platform's native window.
            label = chooser->findChild<QLabel *>(QStringLiteral("lookInLabel"))->text();
            for (QAbstractButton *button : chooser->findChild<QDialogButtonBox *>()->buttons())
                texts << button->text();
            // Closing without a choice must leave the target field as it was, which the last
            // comparison checks.
            chooser->reject();
        });
        const QString before = dialog.target_field->text();
        // The dialog lives in this thread, so the call runs at once and the callback must already
        // be in place. The wait that follows also covers a chooser that opens without blocking.
        QMetaObject::invokeMethod(&dialog, [&] { dialog.browse_target(); });
        QTRY_VERIFY(!opened_in.isEmpty());
        QCOMPARE(opened_in, QDir::home().absoluteFilePath(QStringLiteral("HalvexApps")));
        QCOMPARE(label, look_in);
        QCOMPARE(texts, buttons);
        QCOMPARE(dialog.target_field->text(), before);
    }
};

QTEST_MAIN(TestInterfaceLanguage)
#include "test_interface_language.moc"
