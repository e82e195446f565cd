#include "core/deployment_injector.h"
#include "core/language_manager.h"
#include "core/records.h"
#include "support/files.h"
#include "support/temp_workdir.h"
#include "ui/dialogs/service_settings_dialog.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

// The settings drawer of one deployment against a real deployment folder and registry.

namespace {

const QString FIXTURES = QStringLiteral(HALVEX_SOURCE_DIR "/tests/fixtures/runner");

// "pyapp" deployed to top/site on port 8124 with the environment A=1; its registry record.
DeploymentRecord deploy_pyapp(const TempWorkdir &work)
{
    QDir().mkpath(work.systems_root() + QStringLiteral("/pyapp"));
    QFile::copy(FIXTURES + QStringLiteral("/server.py"),
                work.systems_root() + QStringLiteral("/pyapp/server.py"));
    DeploymentInjector::deploy(QStringLiteral("pyapp"), work.path(QStringLiteral("site")),
                               QStringLiteral("Python Script"), QStringLiteral("8124"),
                               QStringLiteral("A=1"));
    const Record list = read_registry();
    return list.is_array() && !list.empty() ? list[0] : Record::object();
}

bool slid_in(ServiceSettingsDialog &drawer)
{
    return drawer.findChild<QPropertyAnimation *>(QStringLiteral("DrawerSlide"))->state() ==
           QAbstractAnimation::Stopped;
}

} // namespace

class TestServiceSettingsDialog : public QObject {
    Q_OBJECT

private slots:
    void init() { LanguageManager::get().load_language(QStringLiteral("en")); }

    // Enter in the port field saves, as the Save button does; with nothing to save (an unreadable
    // .env) it does nothing and the drawer stays open. Escape still slides it away unsaved.
    void enter_in_the_port_field_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("readable");
        QTest::newRow("return") << int(Qt::Key_Return) << true;
        QTest::newRow("keypad enter") << int(Qt::Key_Enter) << true;
        QTest::newRow("return, .env unreadable") << int(Qt::Key_Return) << false;
        QTest::newRow("escape") << int(Qt::Key_Escape) << true;
    }

    void enter_in_the_port_field()
    {
        QFETCH(int, key);
        QFETCH(bool, readable);
        TempWorkdir work;
        const DeploymentRecord record = deploy_pyapp(work);
        QCOMPARE(record_text(record, "port"), QStringLiteral("8124"));
        const QString site = work.path(QStringLiteral("site"));
        const QString env_path = site + QStringLiteral("/.env");
        if (!readable) // a .env that exists but cannot be read, also by root: a folder in its place
            QVERIFY(QFile::remove(env_path) && QDir().mkpath(env_path + QStringLiteral("/inside")));
        const QByteArray manifest_before = read_file(site + QStringLiteral("/manifest.json"));
        const QByteArray env_before = read_file(env_path);

        QWidget window;
        window.resize(1000, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        ServiceSettingsDialog drawer(record, &window);
        QSignalSpy finished(&drawer, &QDialog::finished);
        drawer.open();
        QVERIFY(QTest::qWaitForWindowExposed(&drawer));
        QTRY_VERIFY(slid_in(drawer));
        drawer.port_field->setText(QStringLiteral("9000"));
        if (readable)
            drawer.env_editor->setPlainText(QStringLiteral("PORT=9000\nA=2"));
        const Qt::KeyboardModifiers modifiers = key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
        QTest::keyClick(drawer.port_field, Qt::Key(key), modifiers);

        const bool saves = readable && key != Qt::Key_Escape;
        if (saves) {
            QCOMPARE(finished.count(), 1);
            QCOMPARE(drawer.result(), int(QDialog::Accepted));
            QCOMPARE(read_file(env_path), QByteArray("PORT=9000\nA=2"));
            QVERIFY(read_file(site + QStringLiteral("/manifest.json")).contains("\"9000\""));
            return;
        }
        if (key == Qt::Key_Escape) {
            QTRY_COMPARE(finished.count(), 1);
            QCOMPARE(drawer.result(), int(QDialog::Rejected));
        } else {
            QCOMPARE(finished.count(), 0);
            QVERIFY2(slid_in(drawer), "Enter started the closing slide");
            QVERIFY(drawer.isVisible());
            QCOMPARE(drawer.port_field->text(), QStringLiteral("9000"));
        }
        QCOMPARE(read_file(site + QStringLiteral("/manifest.json")), manifest_before);
        QCOMPARE(read_file(env_path), env_before);
    }

    // The drawer offers the runtimes as the deploy dialog does, the custom one with its command line;
    // saving one writes it to the manifest with its template, and a port change follows in .env too.
    void runtime_and_custom_command()
    {
        TempWorkdir work;
        const DeploymentRecord record = deploy_pyapp(work);
        const QString site = work.path(QStringLiteral("site"));
        QWidget window;
        window.resize(1000, 700);
        {
            ServiceSettingsDialog drawer(record, &window);
            QStringList stored;
            for (int i = 0; i < drawer.runtime_list->count(); ++i)
                stored << drawer.runtime_list->itemData(i).toString();
            QCOMPARE(stored, (QStringList{"PHP Native", "Python Script", "Node.js", "Custom Command"}));
            QCOMPARE(drawer.runtime_list->itemText(3), i18n::tr(QStringLiteral("deploy.runtime_custom")));
            QCOMPARE(drawer.runtime_list->currentData().toString(), QStringLiteral("Python Script"));
            QVERIFY(drawer.command_field->isHidden());
            QVERIFY(!drawer.runtime_list->accessibleName().isEmpty());
            QVERIFY(!drawer.command_field->accessibleName().isEmpty());

            drawer.runtime_list->setCurrentIndex(3);
            QVERIFY(!drawer.command_field->isHidden());
            QVERIFY(!drawer.command_label->isHidden());
            drawer.command_field->setText(QStringLiteral("python3 server.py --port {port}"));
            drawer.port_field->setText(QStringLiteral("8125"));
            drawer.save();
            QCOMPARE(drawer.result(), int(QDialog::Accepted));
        }
        const Record manifest = read_json(site + QStringLiteral("/manifest.json"));
        QCOMPARE(record_text(manifest, "runtime"), QStringLiteral("Custom Command"));
        QCOMPARE(record_text(manifest, "command_template"),
                 QStringLiteral("python3 server.py --port {port}"));
        QCOMPARE(record_text(manifest, "command"), QStringLiteral("python3 server.py --port 8125"));
        // The .env as shown named the old port: it names the new one.
        QCOMPARE(read_file(site + QStringLiteral("/.env")), QByteArray("PORT=8125\nA=1"));

        // Opened again, it shows the template, and a return to Python Script writes its own command.
        const Record list = read_registry();
        QCOMPARE(record_text(list[0], "runtime"), QStringLiteral("Custom Command"));
        ServiceSettingsDialog again(list[0], &window);
        QCOMPARE(again.runtime_list->currentData().toString(), QStringLiteral("Custom Command"));
        QCOMPARE(again.command_field->text(), QStringLiteral("python3 server.py --port {port}"));
        again.runtime_list->setCurrentIndex(1);
        again.save();
        QCOMPARE(again.result(), int(QDialog::Accepted));
        const Record back = read_json(site + QStringLiteral("/manifest.json"));
        QCOMPARE(record_text(back, "command"), QStringLiteral("python server.py --port 8125"));
        QVERIFY(!back.contains("command_template"));
    }
};

QTEST_MAIN(TestServiceSettingsDialog)
#include "test_service_settings_dialog.moc"
