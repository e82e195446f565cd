#include "core/deployment_injector.h"
#include "core/language_manager.h"
#include "core/records.h"
#include "support/temp_workdir.h"
#include "support/ui/accessible_names.h"
#include "support/ui/modal_answer.h"
#include "ui/dialogs/deploy_dialog.h"
#include "ui/dialogs/toast.h"
#include "ui/widgets/sliding_stacked_widget.h"

#include <QAccessible>
#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>

// The deploy dialog against a real systems root, registry and ports.

namespace {

const QString FIXTURES = QStringLiteral(HALVEX_SOURCE_DIR "/tests/fixtures/runner");

void make_file(const QString &path, const QByteArray &content = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write(content);
}

// Installs the python fixture as "pyapp" and a second application "second".
void install_apps(const TempWorkdir &work)
{
    QDir().mkpath(work.systems_root() + QStringLiteral("/pyapp"));
    QVERIFY(QFile::copy(FIXTURES + QStringLiteral("/server.py"),
                        work.systems_root() + QStringLiteral("/pyapp/server.py")));
    make_file(work.systems_root() + QStringLiteral("/second/index.php"));
}

QString status_style(const DeployDialog &dialog)
{
    return dialog.status_label->styleSheet();
}

Record registry()
{
    QFile file(QStringLiteral("deployments.json"));
    if (!file.open(QIODevice::ReadOnly))
        return Record::array();
    return Record::parse(file.readAll().toStdString(), nullptr, false);
}

QStringList toasts(QWidget *parent)
{
    QStringList texts;
    for (const Toast *toast : parent->findChildren<Toast *>())
        texts << toast->message();
    return texts;
}

void set_source(DeployDialog &dialog, const QString &name)
{
    dialog.source_list->setCurrentIndex(dialog.source_list->findText(name));
}

} // namespace

class TestDeployDialog : public QObject {
    Q_OBJECT

private slots:
    void init() { LanguageManager::get().load_language(QStringLiteral("en")); }

    void opens_with_its_fields_set()
    {
        TempWorkdir work;
        install_apps(work);
        // A record holding 8080 as a JSON number: the field opens with the next free port.
        make_file(QStringLiteral("deployments.json"), R"([{"name": "x", "path": "/x", "port": 8080}])");
        QWidget parent;
        DeployDialog dialog(&parent);
        QCOMPARE(dialog.size(), QSize(720, 600));
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("ModalTitle"))->text(),
                 QStringLiteral("New Deployment"));
        QCOMPARE(dialog.source_list->count(), 2);
        QCOMPARE(dialog.source_list->currentIndex(), 0);
        QVERIFY(dialog.target_field->text().isEmpty());
        QCOMPARE(dialog.target_field->placeholderText(), QStringLiteral("C:/Users/..."));
        const int expected = DeploymentInjector::find_available_port(8081);
        QCOMPARE(dialog.port_field->text(), QString::number(expected));
        QCOMPARE(dialog.status_label->text(), QStringLiteral("Port %1 is available").arg(expected));
        QVERIFY(status_style(dialog).contains(QStringLiteral("#22c55e")));
        QVERIFY(dialog.btn_deploy->isEnabled());
        QCOMPARE(dialog.env_editor->toPlainText(), i18n::tr(QStringLiteral("deploy.env_defaults")));
        QStringList runtimes, roots;
        for (int i = 0; i < dialog.runtime_list->count(); ++i)
            runtimes << dialog.runtime_list->itemText(i);
        for (int i = 0; i < dialog.webroot_list->count(); ++i)
            roots << dialog.webroot_list->itemText(i);
        QCOMPARE(runtimes, (QStringList{"PHP Native", "Python Script", "Node.js"}));
        QCOMPARE(roots, (QStringList{"/", "/public", "/src", "/dist", "/build"}));
        QVERIFY(dialog.tab_group->button(0)->isChecked());
        QCOMPARE(dialog.stack->count(), 3);

        // Choosing another source suggests a target under HalvexApps, with forward slashes.
        set_source(dialog, dialog.source_list->itemText(1));
        const QString home = QDir::fromNativeSeparators(QDir::homePath());
        QCOMPARE(dialog.target_field->text(),
                 home + QStringLiteral("/HalvexApps/") + dialog.source_list->itemText(1));

        // A tab click slides to its page.
        QTest::mouseClick(dialog.tab_group->button(2), Qt::LeftButton);
        QTRY_COMPARE(dialog.stack->currentIndex(), 2);
    }

    void preselected_source_fills_the_target()
    {
        TempWorkdir work;
        install_apps(work);
        DeployDialog dialog(nullptr, QStringLiteral("second"));
        QCOMPARE(dialog.source_list->currentText(), QStringLiteral("second"));
        QCOMPARE(dialog.target_field->text(),
                 QDir::fromNativeSeparators(QDir::homePath()) + QStringLiteral("/HalvexApps/second"));
        QVERIFY(QFileInfo(QDir::home().filePath(QStringLiteral("HalvexApps"))).isDir());

        DeployDialog unknown(nullptr, QStringLiteral("missing"));
        QCOMPARE(unknown.source_list->currentIndex(), 0);
        QCOMPARE(unknown.target_field->text(), QDir::fromNativeSeparators(QDir::homePath()) +
                                                   QStringLiteral("/HalvexApps/") +
                                                   unknown.source_list->itemText(0));
    }

    // The port check at every keystroke: status text, colours and the deploy button.
    void port_check_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("colour");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("empty") << QString() << QStringLiteral("Enter a port number")
                               << QStringLiteral("#71717a") << false;
        QTest::newRow("letter") << QStringLiteral("80x") << QStringLiteral("Invalid port: digits only")
                                << QStringLiteral("#ef4444") << false;
        QTest::newRow("free with a leading space")
            << QStringLiteral(" {free}") << QStringLiteral("Port {free} is available")
            << QStringLiteral("#22c55e") << true;
        QTest::newRow("listened on") << QStringLiteral("{busy}") << QStringLiteral("Port {busy} is in use")
                                     << QStringLiteral("#ef4444") << false;
        QTest::newRow("in the registry")
            << QStringLiteral("{registry}") << QStringLiteral("Port {registry} is in use")
            << QStringLiteral("#ef4444") << false;
    }

    void port_check()
    {
        QFETCH(QString, typed);
        QFETCH(QString, status);
        QFETCH(QString, colour);
        QFETCH(bool, enabled);
        TempWorkdir work;
        install_apps(work);
        QTcpServer listener;
        QVERIFY(listener.listen(QHostAddress::AnyIPv4, 0));
        const int registry_port = DeploymentInjector::find_available_port(30000);
        make_file(
            QStringLiteral("deployments.json"),
            QStringLiteral(R"([{"name": "x", "path": "/x", "port": "%1"}])").arg(registry_port).toUtf8());
        const int free_port = DeploymentInjector::find_available_port(registry_port + 1);
        for (QString *text : {&typed, &status}) {
            text->replace(QStringLiteral("{free}"), QString::number(free_port))
                .replace(QStringLiteral("{busy}"), QString::number(listener.serverPort()))
                .replace(QStringLiteral("{registry}"), QString::number(registry_port));
        }
        DeployDialog dialog;
        dialog.port_field->clear();
        QTest::keyClicks(dialog.port_field, typed);
        QCOMPARE(dialog.status_label->text(), status);
        QVERIFY2(status_style(dialog).contains(colour), qPrintable(status_style(dialog)));
        QCOMPARE(dialog.btn_deploy->isEnabled(), enabled);
    }

    // Without an installed application there is nothing to deploy: the button stays off and says
    // why, and a deployment is never attempted (it would copy the whole systems root).
    void no_installed_application()
    {
        TempWorkdir work;
        QWidget parent;
        DeployDialog dialog(&parent);
        QCOMPARE(dialog.source_list->count(), 0);
        QVERIFY(!dialog.btn_deploy->isEnabled());
        QCOMPARE(dialog.status_label->text(), i18n::tr(QStringLiteral("deploy.no_source")));
        QCOMPARE(dialog.btn_deploy->toolTip(), i18n::tr(QStringLiteral("deploy.no_source")));
        QTest::keyClicks(dialog.port_field, QStringLiteral("1"));
        QVERIFY(!dialog.btn_deploy->isEnabled());
        dialog.target_field->setText(work.path(QStringLiteral("site")));
        dialog.run_deploy();
        QVERIFY(!QFileInfo::exists(work.path(QStringLiteral("site"))));
        QVERIFY(!QFileInfo::exists(QStringLiteral("deployments.json")));
    }

    // Fields filled and deploy clicked: the deployment is made with the trimmed port, the dialog ends
    // accepted and a success toast shows over the parent.
    void deploys_what_the_fields_say()
    {
        TempWorkdir work;
        install_apps(work);
        QWidget parent;
        parent.resize(900, 700);
        DeployDialog dialog(&parent);
        set_source(dialog, QStringLiteral("pyapp"));
        const QString target = work.path(QStringLiteral("deployed"));
        dialog.target_field->setText(target);
        const int port = DeploymentInjector::find_available_port(31000);
        dialog.port_field->setText(QStringLiteral(" %1 ").arg(port));
        dialog.runtime_list->setCurrentIndex(1);
        dialog.webroot_list->setCurrentIndex(2);
        dialog.env_editor->setPlainText(QStringLiteral("A=1\nB=two"));
        QVERIFY(dialog.btn_deploy->isEnabled());
        dialog.show();
        QTest::mouseClick(dialog.btn_deploy, Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(QFileInfo::exists(target + QStringLiteral("/server.py")));
        QFile env(target + QStringLiteral("/.env"));
        QVERIFY(env.open(QIODevice::ReadOnly));
        QCOMPARE(env.readAll(), QStringLiteral("PORT=%1\nA=1\nB=two").arg(port).toUtf8());
        const Record list = registry();
        QCOMPARE(list.size(), std::size_t(1));
        QCOMPARE(record_text(list[0], "name"), QStringLiteral("pyapp"));
        QCOMPARE(record_text(list[0], "path"), target);
        QCOMPARE(record_text(list[0], "port"), QString::number(port));
        QCOMPARE(record_text(list[0], "runtime"), QStringLiteral("Python Script"));
        QCOMPARE(record_text(list[0], "doc_root"), QStringLiteral("/src"));
        QCOMPARE(toasts(&parent), QStringList{QStringLiteral("The application was deployed successfully.")});
    }

    // A folder with files in it: the question comes first; yes cleans and deploys, no changes nothing.
    void overwrite_question_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::newRow("yes") << QStringLiteral("DialogOk");
        QTest::newRow("no") << QStringLiteral("DialogCancel");
        QTest::newRow("escape") << QStringLiteral("escape");
    }

    void overwrite_question()
    {
        QFETCH(QString, reply);
        TempWorkdir work;
        install_apps(work);
        const QString target = work.path(QStringLiteral("existing"));
        make_file(target + QStringLiteral("/old.txt"));
        QWidget parent;
        DeployDialog dialog(&parent);
        set_source(dialog, QStringLiteral("pyapp"));
        dialog.target_field->setText(target);
        dialog.show();
        QString asked;
        when_modal(this, [&](QWidget *question) {
            if (auto *message = question->findChild<QLabel *>(QStringLiteral("DialogMessage")))
                asked = message->text();
            answer(question, reply);
        });
        dialog.run_deploy();
        QCOMPARE(asked,
                 QStringLiteral("Hedef klasörde dosyalar mevcut.\n\nDevam ederseniz klasör içeriği TAMAMEN "
                                "SİLİNECEK ve temiz kurulum yapılacaktır. Onaylıyor musunuz?"));
        const bool yes = reply == QLatin1String("DialogOk");
        QCOMPARE(QFileInfo::exists(target + QStringLiteral("/old.txt")), !yes);
        QCOMPARE(QFileInfo::exists(target + QStringLiteral("/server.py")), yes);
        QCOMPARE(registry().size(), std::size_t(yes ? 1 : 0));
        QCOMPARE(dialog.result(), int(yes ? QDialog::Accepted : QDialog::Rejected));
        QCOMPARE(dialog.isVisible(), !yes);
    }

    // An empty folder is deployed into without a question.
    void empty_folder_needs_no_question()
    {
        TempWorkdir work;
        install_apps(work);
        const QString target = work.path(QStringLiteral("empty"));
        QVERIFY(QDir().mkpath(target));
        DeployDialog dialog;
        set_source(dialog, QStringLiteral("pyapp"));
        dialog.target_field->setText(target);
        bool asked = false;
        when_modal(&dialog, [&](QWidget *question) {
            asked = true;
            answer(question, QStringLiteral("escape"));
        });
        dialog.run_deploy();
        QVERIFY(!asked);
        QVERIFY(QFileInfo::exists(target + QStringLiteral("/server.py")));
    }

    // A target that is a file, and the folders a clean install must never remove: an error toast,
    // no question, nothing removed, the dialog stays open with its fields.
    void refused_targets_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("message");
        QTest::newRow("a file") << QStringLiteral("{top}/file.txt") << QStringLiteral("Not a directory");
        QTest::newRow("working directory") << QStringLiteral("{work}") << QStringLiteral("çalışma klasörü");
        QTest::newRow("systems root") << QStringLiteral("{root}") << QStringLiteral("uygulamalar klasörü");
        QTest::newRow("source app") << QStringLiteral("{root}/pyapp") << QStringLiteral("kaynak uygulamanın");
        QTest::newRow("home") << QStringLiteral("{home}") << QStringLiteral("ev klasörünüz");
    }

    void refused_targets()
    {
        QFETCH(QString, target);
        QFETCH(QString, message);
        TempWorkdir work;
        install_apps(work);
        make_file(work.path(QStringLiteral("file.txt")));
        make_file(QStringLiteral("keep.txt"));
        make_file(QDir::home().filePath(QStringLiteral("keep.txt")));
        target.replace(QStringLiteral("{top}"), work.top())
            .replace(QStringLiteral("{work}"), work.work())
            .replace(QStringLiteral("{root}"), work.systems_root())
            .replace(QStringLiteral("{home}"), QDir::homePath());
        QWidget parent;
        DeployDialog dialog(&parent);
        set_source(dialog, QStringLiteral("pyapp"));
        dialog.target_field->setText(target);
        const QString port = dialog.port_field->text();
        dialog.show();
        bool asked = false;
        when_modal(&dialog, [&](QWidget *question) {
            asked = true;
            answer(question, QStringLiteral("DialogOk"));
        });
        QTest::mouseClick(dialog.btn_deploy, Qt::LeftButton);
        QVERIFY(!asked);
        const QStringList shown = toasts(&parent);
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown.first().contains(message), qPrintable(shown.first()));
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.target_field->text(), target);
        QCOMPARE(dialog.port_field->text(), port);
        QVERIFY(QFileInfo::exists(work.path(QStringLiteral("file.txt"))));
        QVERIFY(QFileInfo::exists(QStringLiteral("keep.txt")));
        QVERIFY(QFileInfo::exists(QDir::home().filePath(QStringLiteral("keep.txt"))));
        QVERIFY(QFileInfo::exists(work.systems_root() + QStringLiteral("/pyapp/server.py")));
        QCOMPARE(registry().size(), std::size_t(0));
    }

    // Screen readers and UI automation find every control by a name in the interface language.
    void every_control_has_a_name()
    {
        TempWorkdir work;
        install_apps(work);
        DeployDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const AccessibleNames names =
            accessible_names(&dialog, {QAccessible::Button, QAccessible::CheckBox, QAccessible::EditableText,
                                       QAccessible::ComboBox});
        QVERIFY2(names.nameless.isEmpty(), qPrintable(names.nameless.join(u' ')));
        QVERIFY(names.controls >= 10);
        QCOMPARE(dialog.btn_deploy->accessibleName(), QStringLiteral("Deploy the application"));
        LanguageManager::get().load_language(QStringLiteral("tr"));
        DeployDialog turkish;
        QCOMPARE(turkish.btn_deploy->accessibleName(), QStringLiteral("Uygulamayı yayına al"));
        QCOMPARE(turkish.port_field->accessibleName(), QStringLiteral("Port"));
    }
};

QTEST_MAIN(TestDeployDialog)
#include "test_deploy_dialog.moc"
