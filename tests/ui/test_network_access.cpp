/*
 * Drives the network switch through three places with Qt Test: the deploy dialog, the settings
 * drawer and the service card. The first two tests work in a temporary workdir with a small PHP
 * app, click the real toggle, answer its question, and then read the registry record and the
 * manifest to see what was stored. The card test needs no deployment, since it builds its card
 * from JSON text. Both dialog tests arm the modal answer before the click that raises the
 * question, and that order must be kept.
 */
#include "core/deployment_injector.h"
#include "core/language_manager.h"
#include "core/records.h"
#include "support/files.h"
#include "support/temp_workdir.h"
#include "support/ui/modal_answer.h"
#include "ui/dialogs/deploy_dialog.h"
#include "ui/dialogs/service_settings_dialog.h"
#include "ui/views/services/service_card.h"
#include "ui/widgets/modern_toggle.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

// The switch that makes a deployment reachable from other devices: off by default, asked about when
// turned on, stored with the deployment, and shown on its card.

namespace {

const QString FIXTURES = QStringLiteral(HALVEX_SOURCE_DIR "/tests/fixtures/runner");

// Creates the app under the name "phpapp", which the dialog and deploy() are later given; it must
// run before either of them.
void install_php_app(const TempWorkdir &work)
{
    QVERIFY(write_file(work.systems_root() + QStringLiteral("/phpapp/index.php"), "<?php echo 'hi';"));
}

ModernToggle *network_toggle(QWidget *dialog)
{
    // Looked up by object name through all nested children; null when the dialog has no such
    // toggle.
    return dialog->findChild<ModernToggle *>(QStringLiteral("network_access_toggle"));
}

} // namespace

class TestNetworkAccess : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and each data row. The checks compare English
    // texts, so the language is set anew every time.
    void init() { LanguageManager::get().load_language(QStringLiteral("en")); }

    // The deploy dialog's Server tab: off at first, named for screen readers, and a "yes" to the
    // question stores the flag with the new deployment, whose PHP command then names every interface.
    void deploy_dialog_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("stored");
        QTest::newRow("yes") << QStringLiteral("DialogOk") << true;
        QTest::newRow("no") << QStringLiteral("DialogCancel") << false;
        // Leaving the question with Escape must count as a refusal, just like Cancel.
        QTest::newRow("escape") << QStringLiteral("escape") << false;
    }

    void deploy_dialog()
    {
        QFETCH(QString, answer);
        QFETCH(bool, stored);
        TempWorkdir work;
        install_php_app(work);
        QWidget parent;
        parent.resize(900, 700);
        DeployDialog dialog(&parent, QStringLiteral("phpapp"));
        ModernToggle *toggle = network_toggle(&dialog);
        QVERIFY(toggle);
        QVERIFY(!toggle->isChecked());
        QCOMPARE(toggle->accessibleName(), QStringLiteral("Reachable from other devices on the network"));
        QVERIFY(dialog.findChild<QWidget *>(QStringLiteral("page_server"))->isAncestorOf(toggle));

        const QString target = work.path(QStringLiteral("site"));
        dialog.target_field->setText(target);
        dialog.port_field->setText(QString::number(DeploymentInjector::find_available_port(31500)));
        dialog.show();
        // Armed first because the toggle's state is compared right after click() returns, when the
        // question must already be answered.
        answer_next_modal(this, answer);
        toggle->click();
        QCOMPARE(toggle->isChecked(), stored);
        QVERIFY(dialog.btn_deploy->isEnabled());
        QTest::mouseClick(dialog.btn_deploy, Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));

        const Record list = read_registry();
        QCOMPARE(list.size(), std::size_t(1));
        QCOMPARE(DeploymentInjector::record_reachable_from_network(list[0]), stored);
        // Off, the record stays as older ones were: no member at all.
        QCOMPARE(list[0].contains("network_access"), stored);
        const QByteArray manifest = read_file(target + QStringLiteral("/manifest.json"));
        QVERIFY2(manifest.contains(stored ? "php -S 0.0.0.0:" : "php -S 127.0.0.1:"), manifest.constData());
    }

    // The settings drawer shows the stored state, asks when it is turned on, and saves it; turning it
    // off asks nothing.
    void settings_drawer()
    {
        TempWorkdir work;
        install_php_app(work);
        const QString site = work.path(QStringLiteral("site"));
        DeploymentInjector::deploy(QStringLiteral("phpapp"), site, QStringLiteral("PHP Native"),
                                   QStringLiteral("8125"), QStringLiteral("A=1"));
        QWidget window;
        window.resize(1000, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        {
            ServiceSettingsDialog drawer(read_registry()[0], &window);
            ModernToggle *toggle = network_toggle(&drawer);
            QVERIFY(toggle);
            QVERIFY(!toggle->isChecked());
            // The refusal comes first: it leaves the switch off, so the next click turns it on
            // again and raises the question a second time.
            answer_next_modal(this, QStringLiteral("DialogCancel"));
            toggle->click();
            QVERIFY(!toggle->isChecked());
            answer_next_modal(this, QStringLiteral("DialogOk"));
            toggle->click();
            QVERIFY(toggle->isChecked());
            drawer.save();
        }
        QVERIFY(DeploymentInjector::reachable_from_network(site));
        QVERIFY(read_file(site + QStringLiteral("/manifest.json")).contains("php -S 0.0.0.0:8125"));
        {
            // The registry is read again, so this drawer starts from what the first one saved and
            // not from the earlier record.
            ServiceSettingsDialog drawer(read_registry()[0], &window);
            ModernToggle *toggle = network_toggle(&drawer);
            QVERIFY(toggle->isChecked());
            toggle->click(); // no question on the way back
            QVERIFY(!toggle->isChecked());
            drawer.save();
        }
        QVERIFY(!DeploymentInjector::reachable_from_network(site));
        QVERIFY(read_file(site + QStringLiteral("/manifest.json")).contains("php -S 127.0.0.1:8125"));
    }

    void card_names_the_reach_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("shown");
        QTest::newRow("older record") << R"({"name":"a","path":"/x/a","port":"8000"})"
                                      << "Port: 8000 • Localhost";
        QTest::newRow("off") << R"({"name":"a","path":"/x/a","port":"8000","network_access":false})"
                             << "Port: 8000 • Localhost";
        QTest::newRow("on") << R"({"name":"a","path":"/x/a","port":"8000","network_access":true})"
                            << "Port: 8000 • Network";
        // The string "yes" is not a JSON boolean, so the card must fall back to Localhost.
        QTest::newRow("not a flag") << R"({"name":"a","path":"/x/a","port":"8000","network_access":"yes"})"
                                    << "Port: 8000 • Localhost";
    }

    void card_names_the_reach()
    {
        QFETCH(QString, record);
        QFETCH(QString, shown);
        ServiceCard card(Record::parse(record.toStdString()), {}, {});
        QCOMPARE(card.findChild<QLabel *>(QStringLiteral("card_port"))->text(), shown);
    }
};

// The moc include after this line is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestNetworkAccess)
#include "test_network_access.moc"
