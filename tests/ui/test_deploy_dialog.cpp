/*
 * Drives the deploy dialog through its own widgets and checks what it shows and what it leaves on
 * disk, in deployments.json and in the target folder. A typical test makes a TempWorkdir, installs
 * sample applications and only then builds the dialog, because the source list and the first port
 * are already set when the constructor returns. It then fills the fields, clicks or calls
 * run_deploy(), and reads the outcome from the dialog result, the registry, the files and the
 * toasts under the parent widget. Where a question may open, its answer is registered beforehand,
 * since the call that opens it does not return until it is answered.
 */
#include "core/deployment_injector.h"
#include "core/language_manager.h"
#include "core/records.h"
#include "support/files.h"
#include "support/held_port.h"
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
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

// The deploy dialog against a real systems root, registry and ports.

namespace {

// The macro is joined to the rest at compile time, so it has to expand to a string literal.
const QString FIXTURES = QStringLiteral(HALVEX_SOURCE_DIR "/tests/fixtures/runner");

// Installs the python fixture as "pyapp" and a second application "second".
void install_apps(const TempWorkdir &work)
{
    // QFile::copy creates no folders, so this one has to exist first. It does not overwrite
    // either, so the function works once for each systems root.
    QDir().mkpath(work.systems_root() + QStringLiteral("/pyapp"));
    QVERIFY(QFile::copy(FIXTURES + QStringLiteral("/server.py"),
                        work.systems_root() + QStringLiteral("/pyapp/server.py")));
    // A failing QVERIFY leaves only this function: the calling test runs on, but Qt Test still
    // reports it as failed.
    QVERIFY(write_file(work.systems_root() + QStringLiteral("/second/index.php")));
}

// The status colour is looked up as a hex code in this style sheet text, so a check passes only if
// the code is spelled the same way there.
QString status_style(const DeployDialog &dialog)
{
    return dialog.status_label->styleSheet();
}

// Gathers the messages of the toasts that exist under the parent at this moment, at any depth. A
// toast already deleted is not counted, so the tests call this right after the action.
QStringList toasts(QWidget *parent)
{
    QStringList texts;
    for (const Toast *toast : parent->findChildren<Toast *>())
        texts << toast->message();
    return texts;
}

// findText returns -1 for a name that is not in the list, and index -1 clears the selection, so
// the name has to be that of an installed application.
void set_source(DeployDialog &dialog, const QString &name)
{
    dialog.source_list->setCurrentIndex(dialog.source_list->findText(name));
}

} // namespace

class TestDeployDialog : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and each data row, so a test that loads Turkish
    // does not pass its language on to the next one.
    void init() { LanguageManager::get().load_language(QStringLiteral("en")); }

    void opens_with_its_fields_set()
    {
        TempWorkdir work;
        install_apps(work);
        // A record holding 8080 as a JSON number: the field opens with the next free port.
        QVERIFY(
            write_file(QStringLiteral("deployments.json"), R"([{"name": "x", "path": "/x", "port": 8080}])"));
        // The parent is declared before the dialog and so destroyed after it. In the other order
        // the parent would delete a child that lives on the stack.
        QWidget parent;
        DeployDialog dialog(&parent);
        QCOMPARE(dialog.size(), QSize(720, 600));
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("ModalTitle"))->text(),
                 QStringLiteral("New Deployment"));
        QCOMPARE(dialog.source_list->count(), 2);
        QCOMPARE(dialog.source_list->currentIndex(), 0);
        // The first application is selected at opening, yet no target is suggested; the field is
        // filled by a later choice or by a name given to the constructor.
        QVERIFY(dialog.target_field->text().isEmpty());
        QCOMPARE(dialog.target_field->placeholderText(), QStringLiteral("C:/Users/..."));
        // The search starts one past the recorded 8080. Asking the same function for the expected
        // port keeps the test valid on a machine where 8081 is taken as well.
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
        // Other tests choose entries by position, so the order counts: runtime 1 is Python Script,
        // runtime 3 is Custom Command and web root 2 is /src.
        QCOMPARE(runtimes, (QStringList{"PHP Native", "Python Script", "Node.js", "Custom Command"}));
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
        // The page is reached by an animation that needs the event loop, so the check polls until
        // the index is 2 or the time runs out.
        QTRY_COMPARE(dialog.stack->currentIndex(), 2);
    }

    void preselected_source_fills_the_target()
    {
        TempWorkdir work;
        install_apps(work);
        // A name handed to the constructor selects that application and also fills the target,
        // which a plain opening leaves empty.
        DeployDialog dialog(nullptr, QStringLiteral("second"));
        QCOMPARE(dialog.source_list->currentText(), QStringLiteral("second"));
        QCOMPARE(dialog.target_field->text(),
                 QDir::fromNativeSeparators(QDir::homePath()) + QStringLiteral("/HalvexApps/second"));
        // The folder above the suggested target exists by now, although nothing has been deployed.
        QVERIFY(QFileInfo(QDir::home().filePath(QStringLiteral("HalvexApps"))).isDir());

        // A name that is not installed falls back to the first entry, and the target is then
        // suggested for that entry, not for the unknown name.
        DeployDialog unknown(nullptr, QStringLiteral("missing"));
        QCOMPARE(unknown.source_list->currentIndex(), 0);
        QCOMPARE(unknown.target_field->text(), QDir::fromNativeSeparators(QDir::homePath()) +
                                                   QStringLiteral("/HalvexApps/") +
                                                   unknown.source_list->itemText(0));
    }

    // The port check at every keystroke: status text, colours and the deploy button, at once; the
    // holder of a busy port is named once the typing pauses (`status`, else the text shown at once).
    void port_check_data()
    {
        // The words in braces stand for values known only while a row runs, such as a port the
        // system has just handed out; port_check() fills them in.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("colour");
        QTest::addColumn<bool>("enabled");
        // Left empty when the text shown at once is already the final one; port_check() then
        // copies status into it.
        QTest::addColumn<QString>("at_once");
        QTest::newRow("empty") << QString() << QStringLiteral("Enter a port number")
                               << QStringLiteral("#71717a") << false << QString();
        QTest::newRow("letter") << QStringLiteral("80x") << QStringLiteral("Invalid port: digits only")
                                << QStringLiteral("#ef4444") << false << QString();
        // The space is typed in front of the number, and the status names the port without it, so
        // the check works on the trimmed text.
        QTest::newRow("free with a leading space")
            << QStringLiteral(" {free}") << QStringLiteral("Port {free} is available")
            << QStringLiteral("#22c55e") << true << QString();
        QTest::newRow("listened on") << QStringLiteral("{busy}")
                                     << QStringLiteral("Port {busy} is in use by {holder}")
                                     << QStringLiteral("#ef4444") << false
                                     << QStringLiteral("Port {busy} is in use");
        // No process listens on this port, only a record claims it, so there is no holder to name
        // and the text stays as it is.
        QTest::newRow("in the registry")
            << QStringLiteral("{registry}") << QStringLiteral("Port {registry} is in use")
            << QStringLiteral("#ef4444") << false << QString();
    }

    void port_check()
    {
        QFETCH(QString, typed);
        QFETCH(QString, status);
        QFETCH(QString, colour);
        QFETCH(bool, enabled);
        QFETCH(QString, at_once);
        if (at_once.isEmpty())
            at_once = status;
        TempWorkdir work;
        install_apps(work);
        QTcpServer listener;
        // Port 0 lets the system pick an unused port, which this process then holds until the test
        // ends.
        QVERIFY(listener.listen(QHostAddress::AnyIPv4, 0));
        // The port is free when it is chosen, so only the record written next can make it busy.
        // The record holds it as a JSON string, where the opening test uses a number.
        const int registry_port = DeploymentInjector::find_available_port(30000);
        QVERIFY(write_file(
            QStringLiteral("deployments.json"),
            QStringLiteral(R"([{"name": "x", "path": "/x", "port": "%1"}])").arg(registry_port).toUtf8()));
        // The search begins one past the recorded port, so the two can never be the same.
        const int free_port = DeploymentInjector::find_available_port(registry_port + 1);
        // Going through pointers changes the three fetched strings in place. With the listener on
        // 40123, "{busy}" becomes "40123" in both the typed text and the expected ones.
        for (QString *text : {&typed, &status, &at_once}) {
            text->replace(QStringLiteral("{free}"), QString::number(free_port))
                .replace(QStringLiteral("{busy}"), QString::number(listener.serverPort()))
                .replace(QStringLiteral("{registry}"), QString::number(registry_port))
                // The listener is this test program: its name as the system keeps it (15 characters).
                .replace(QStringLiteral("{holder}"), QStringLiteral("%1 (PID %2)")
                                                         .arg(QCoreApplication::applicationName().left(15))
                                                         .arg(QCoreApplication::applicationPid()));
        }
        DeployDialog dialog;
        // The dialog opens with a port already in the field, and typed keys would be added to that
        // number.
        dialog.port_field->clear();
        QTest::keyClicks(dialog.port_field, typed);
        // Compared without waiting, so a status that came only after the typing pause would fail
        // here.
        QCOMPARE(dialog.status_label->text(), at_once);
        QVERIFY2(status_style(dialog).contains(colour), qPrintable(status_style(dialog)));
        QCOMPARE(dialog.btn_deploy->isEnabled(), enabled);
        // Polls because the holder is named only after the pause. In rows where both texts are
        // equal this passes at the first look.
        QTRY_COMPARE(dialog.status_label->text(), status);
        // Naming the holder changes the text alone: the colour and the state of the button have to
        // be the same as before the pause.
        QVERIFY2(status_style(dialog).contains(colour), qPrintable(status_style(dialog)));
        QCOMPARE(dialog.btn_deploy->isEnabled(), enabled);
    }

    // The holder is named for the port in the field when the typing pauses, not for one typed over.
    void holder_named_for_the_port_in_the_field()
    {
        TempWorkdir work;
        install_apps(work);
        QTcpServer first;
        QTcpServer second;
        // Both listeners stay open on the same address, so the system has to give them different
        // ports.
        QVERIFY(first.listen(QHostAddress::AnyIPv4, 0) && second.listen(QHostAddress::AnyIPv4, 0));
        DeployDialog dialog;
        dialog.port_field->clear();
        QTest::keyClicks(dialog.port_field, QString::number(first.serverPort()));
        QCOMPARE(dialog.status_label->text(), QStringLiteral("Port %1 is in use").arg(first.serverPort()));
        // Nothing waits between the two entries, so the typing pause comes only after the second
        // port is in the field.
        dialog.port_field->clear();
        QTest::keyClicks(dialog.port_field, QString::number(second.serverPort()));
        QCOMPARE(dialog.status_label->text(), QStringLiteral("Port %1 is in use").arg(second.serverPort()));
        // Both ports belong to this process, so name and PID are the same for either; only the
        // port number shows which one the status speaks of.
        QTRY_COMPARE(dialog.status_label->text(), QStringLiteral("Port %1 is in use by %2 (PID %3)")
                                                      .arg(second.serverPort())
                                                      .arg(QCoreApplication::applicationName().left(15))
                                                      .arg(QCoreApplication::applicationPid()));
    }

    // A port another program holds on IPv6 alone is busy too (a browser opening localhost tries ::1
    // first), and the status names the holder.
    void port_held_on_ipv6_only_data()
    {
        // The address the port is held on. An IPv4 check alone could find the same port number
        // free.
        QTest::addColumn<QString>("host");
        QTest::newRow("IPv6 loopback") << QStringLiteral("::1");
        QTest::newRow("IPv6 any, IPv6 only") << QStringLiteral("::");
    }

    void port_held_on_ipv6_only()
    {
        QFETCH(QString, host);
        // On a machine without IPv6 the address cannot be listened on, so the row is skipped and
        // not counted as a failure.
        if (!has_ipv6_loopback())
            QSKIP("this machine has no IPv6 loopback");
        TempWorkdir work;
        install_apps(work);
        HeldPort held(host);
        QVERIFY2(held.is_valid(), qPrintable(held.error()));
        DeployDialog dialog;
        dialog.port_field->clear();
        QTest::keyClicks(dialog.port_field, QString::number(held.port()));
        // The expected holder is python3 with the PID that HeldPort reports, so here the name
        // comes from another process and not from the test program itself.
        QTRY_COMPARE(
            dialog.status_label->text(),
            QStringLiteral("Port %1 is in use by python3 (PID %2)").arg(held.port()).arg(held.pid()));
        QVERIFY2(status_style(dialog).contains(QStringLiteral("#ef4444")), qPrintable(status_style(dialog)));
        QVERIFY(!dialog.btn_deploy->isEnabled());
    }

    // Without an installed application there is nothing to deploy: the button stays off and says
    // why, and a deployment is never attempted (it would copy the whole systems root).
    void no_installed_application()
    {
        // install_apps() is left out on purpose: the source list has to come up empty.
        TempWorkdir work;
        QWidget parent;
        DeployDialog dialog(&parent);
        QCOMPARE(dialog.source_list->count(), 0);
        QVERIFY(!dialog.btn_deploy->isEnabled());
        QCOMPARE(dialog.status_label->text(), i18n::tr(QStringLiteral("deploy.no_source")));
        QCOMPARE(dialog.btn_deploy->toolTip(), i18n::tr(QStringLiteral("deploy.no_source")));
        // Typing runs the port check again, and a good port must not switch the button on while
        // there is no source.
        QTest::keyClicks(dialog.port_field, QStringLiteral("1"));
        QVERIFY(!dialog.btn_deploy->isEnabled());
        dialog.target_field->setText(work.path(QStringLiteral("site")));
        // Called directly, past the disabled button, so the refusal has to lie in run_deploy()
        // itself and not only in the state of the button.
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
        // Set after the source, because choosing another source writes its own suggestion into
        // this field.
        dialog.target_field->setText(target);
        const int port = DeploymentInjector::find_available_port(31000);
        // The spaces on both sides must not reach the .env file or the registry, which are
        // compared with the bare number below.
        dialog.port_field->setText(QStringLiteral(" %1 ").arg(port));
        dialog.runtime_list->setCurrentIndex(1);
        dialog.webroot_list->setCurrentIndex(2);
        dialog.env_editor->setPlainText(QStringLiteral("A=1\nB=two"));
        QVERIFY(dialog.btn_deploy->isEnabled());
        dialog.show();
        // The whole deployment runs inside the click, so the results below are read without
        // waiting.
        QTest::mouseClick(dialog.btn_deploy, Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(QFileInfo::exists(target + QStringLiteral("/server.py")));
        // The port line comes first and the editor text follows unchanged: for port 31000 the file
        // reads PORT=31000, A=1, B=two, with no line end after the last.
        QCOMPARE(read_file(target + QStringLiteral("/.env")),
                 QStringLiteral("PORT=%1\nA=1\nB=two").arg(port).toUtf8());
        const Record list = read_registry();
        QCOMPARE(list.size(), std::size_t(1));
        QCOMPARE(record_text(list[0], "name"), QStringLiteral("pyapp"));
        QCOMPARE(record_text(list[0], "path"), target);
        QCOMPARE(record_text(list[0], "port"), QString::number(port));
        QCOMPARE(record_text(list[0], "runtime"), QStringLiteral("Python Script"));
        QCOMPARE(record_text(list[0], "doc_root"), QStringLiteral("/src"));
        // The toast belongs to the parent and not to the dialog, so it is still there after the
        // dialog has closed.
        QCOMPARE(toasts(&parent), QStringList{QStringLiteral("The application was deployed successfully.")});
    }

    // A folder with files in it: the question comes first; yes cleans and deploys, no changes nothing.
    void overwrite_question_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::newRow("yes") << QStringLiteral("DialogOk");
        QTest::newRow("no") << QStringLiteral("DialogCancel");
        // Leaving the question with Escape has to count as a no, the same as the cancel button.
        QTest::newRow("escape") << QStringLiteral("escape");
    }

    void overwrite_question()
    {
        QFETCH(QString, reply);
        TempWorkdir work;
        install_apps(work);
        const QString target = work.path(QStringLiteral("existing"));
        // This file makes the folder non-empty, which brings up the question, and afterwards it
        // shows whether the folder was cleaned.
        QVERIFY(write_file(target + QStringLiteral("/old.txt")));
        QWidget parent;
        DeployDialog dialog(&parent);
        set_source(dialog, QStringLiteral("pyapp"));
        dialog.target_field->setText(target);
        dialog.show();
        QString asked;
        // Registered before run_deploy(), which does not return while the question is open. The
        // lambda writes to the local variable asked, which is read after that call.
        when_modal(this, [&](QWidget *question) {
            // If the label is not found, asked stays empty and the comparison below fails; the
            // question is answered either way, so the test does not hang.
            if (auto *message = question->findChild<QLabel *>(QStringLiteral("DialogMessage")))
                asked = message->text();
            answer(question, reply);
        });
        dialog.run_deploy();
        QCOMPARE(asked, QStringLiteral("The target folder already holds files.\n\nIf you go on, the folder's "
                                       "contents will be DELETED COMPLETELY and a clean installation made. "
                                       "Do you confirm?"));
        // One flag drives all the checks: after a yes the old file is gone, the new one is there
        // and one record exists; after any other reply the old file stays and the registry is
        // empty.
        const bool yes = reply == QLatin1String("DialogOk");
        QCOMPARE(QFileInfo::exists(target + QStringLiteral("/old.txt")), !yes);
        QCOMPARE(QFileInfo::exists(target + QStringLiteral("/server.py")), yes);
        QCOMPARE(read_registry().size(), std::size_t(yes ? 1 : 0));
        QCOMPARE(dialog.result(), int(yes ? QDialog::Accepted : QDialog::Rejected));
        // Rejected is 0, which is also the result of a dialog that has not ended, so only its
        // visibility shows that a no leaves it open.
        QCOMPARE(dialog.isVisible(), !yes);
    }

    // An empty folder is deployed into without a question.
    void empty_folder_needs_no_question()
    {
        TempWorkdir work;
        install_apps(work);
        const QString target = work.path(QStringLiteral("empty"));
        // The folder exists but holds nothing, so its mere existence must not bring up the
        // question.
        QVERIFY(QDir().mkpath(target));
        DeployDialog dialog;
        set_source(dialog, QStringLiteral("pyapp"));
        dialog.target_field->setText(target);
        bool asked = false;
        // No question is expected. If one opens it is noted and closed, so the test fails at the
        // check below and does not wait for ever.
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
        // Only a part of the toast text, looked up with contains(). It has to match letter for
        // letter while the interface language is English.
        QTest::addColumn<QString>("message");
        QTest::newRow("a file") << QStringLiteral("{top}/file.txt") << QStringLiteral("Not a directory");
        QTest::newRow("working directory") << QStringLiteral("{work}") << QStringLiteral("çalışma klasörü");
        QTest::newRow("systems root") << QStringLiteral("{root}") << QStringLiteral("uygulamalar klasörü");
        // Cleaning this target would delete the very files that are about to be copied.
        QTest::newRow("source app") << QStringLiteral("{root}/pyapp") << QStringLiteral("kaynak uygulamanın");
        QTest::newRow("home") << QStringLiteral("{home}") << QStringLiteral("ev klasörünüz");
    }

    void refused_targets()
    {
        QFETCH(QString, target);
        QFETCH(QString, message);
        TempWorkdir work;
        install_apps(work);
        QVERIFY(write_file(work.path(QStringLiteral("file.txt"))));
        // This file and the one in the home folder are witnesses: if either folder were cleaned,
        // its file would be missing at the end.
        QVERIFY(write_file(QStringLiteral("keep.txt")));
        QVERIFY(write_file(QDir::home().filePath(QStringLiteral("keep.txt"))));
        // The replacement changes target itself, so the field and the later comparison both use
        // the full path.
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
        // The count is checked before first() is called, which must not be used on an empty list;
        // a failed check leaves the test here.
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown.first().contains(message), qPrintable(shown.first()));
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.target_field->text(), target);
        QCOMPARE(dialog.port_field->text(), port);
        QVERIFY(QFileInfo::exists(work.path(QStringLiteral("file.txt"))));
        QVERIFY(QFileInfo::exists(QStringLiteral("keep.txt")));
        QVERIFY(QFileInfo::exists(QDir::home().filePath(QStringLiteral("keep.txt"))));
        // The source application has to be whole as well, above all in the row that names its own
        // folder as the target.
        QVERIFY(QFileInfo::exists(work.systems_root() + QStringLiteral("/pyapp/server.py")));
        QCOMPARE(read_registry().size(), std::size_t(0));
    }

    // Enter in a field does what the Deploy button does, and only while the button is enabled;
    // Escape still cancels. Nothing else answers Enter (the close button least of all).
    void enter_in_a_field_data()
    {
        // The object name under which findChild() looks the widget up, so it has to match the name
        // set in the dialog.
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("port_free");
        const QStringList fields{QStringLiteral("source_list"), QStringLiteral("target_field"),
                                 QStringLiteral("port_field"), QStringLiteral("runtime_list"),
                                 QStringLiteral("webroot_list")};
        // Five fields with two rows each give ten rows; the keypad and Escape rows after the loop
        // make twelve.
        for (const QString &field : fields) {
            QTest::newRow(qPrintable(field + QStringLiteral(", deploy allowed")))
                << field << int(Qt::Key_Return) << true;
            QTest::newRow(qPrintable(field + QStringLiteral(", port taken")))
                << field << int(Qt::Key_Return) << false;
        }
        QTest::newRow("keypad enter in the target field")
            << QStringLiteral("target_field") << int(Qt::Key_Enter) << true;
        // The port is free in this row, so a deployment would be possible and only the key decides
        // against it.
        QTest::newRow("escape in the port field")
            << QStringLiteral("port_field") << int(Qt::Key_Escape) << true;
    }

    void enter_in_a_field()
    {
        QFETCH(QString, field);
        QFETCH(int, key);
        QFETCH(bool, port_free);
        TempWorkdir work;
        install_apps(work);
        QTcpServer listener;
        QVERIFY(listener.listen(QHostAddress::AnyIPv4, 0));
        QWidget parent;
        parent.resize(900, 700);
        parent.show();
        DeployDialog dialog(&parent);
        set_source(dialog, QStringLiteral("pyapp"));
        const QString target = work.path(QStringLiteral("deployed"));
        dialog.target_field->setText(target);
        if (!port_free)
            dialog.port_field->setText(QString::number(listener.serverPort()));
        // Source and target are the same in all rows, so the port alone decides whether the button
        // is enabled.
        QCOMPARE(dialog.btn_deploy->isEnabled(), port_free);
        QSignalSpy finished(&dialog, &QDialog::finished);
        // open() returns at once, unlike exec(), so the test can go on and send keys to the modal
        // dialog.
        dialog.open();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto *widget = dialog.findChild<QWidget *>(field);
        QVERIFY(widget);
        // A widget on a hidden page cannot take the focus, so the page that holds the field is
        // brought up first. For a field outside the stack the loop changes nothing.
        for (int page = 0; page < dialog.stack->count(); ++page)
            if (dialog.stack->widget(page)->isAncestorOf(widget))
                dialog.stack->setCurrentIndex(page);
        widget->setFocus();
        // Qt marks keys from the number pad with KeypadModifier, so the simulated Enter carries it
        // just as a real one would.
        const Qt::KeyboardModifiers modifiers = key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
        QTest::keyClick(widget, Qt::Key(key), modifiers);

        // Return and keypad Enter deploy if the port is free; Escape never does.
        const bool deploys = port_free && key != Qt::Key_Escape;
        QCOMPARE(QFileInfo::exists(target + QStringLiteral("/server.py")), deploys);
        QCOMPARE(read_registry().size(), std::size_t(deploys ? 1 : 0));
        if (key == Qt::Key_Escape || deploys) {
            QCOMPARE(finished.count(), 1);
            QCOMPARE(dialog.result(), int(deploys ? QDialog::Accepted : QDialog::Rejected));
        } else {
            // What is left is Enter with a taken port: the dialog must not end in either way, and
            // the target stays as typed.
            QCOMPARE(finished.count(), 0);
            QVERIFY(dialog.isVisible());
            QCOMPARE(dialog.target_field->text(), target);
        }
    }

    // Clicks on other tabs while a slide runs are dropped, and so is their check mark: the checked
    // tab is always the page on show.
    void fast_tab_clicks_keep_the_checked_tab_on_the_shown_page()
    {
        TempWorkdir work;
        install_apps(work);
        DeployDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTest::mouseClick(dialog.tab_group->button(1), Qt::LeftButton);
        // Makes sure the slide is still running; otherwise the next two clicks would not test what
        // happens during one.
        QVERIFY(dialog.stack->is_sliding());
        QTest::mouseClick(dialog.tab_group->button(2), Qt::LeftButton);
        // A click on a checkable button in a group normally moves the mark to it, so a dropped
        // click has to leave the mark on tab 1.
        QCOMPARE(dialog.tab_group->checkedId(), 1);
        // This is the tab of the page being left, and clicking it must not turn the slide back.
        QTest::mouseClick(dialog.tab_group->button(0), Qt::LeftButton);
        QCOMPARE(dialog.tab_group->checkedId(), 1);
        QTRY_VERIFY(!dialog.stack->is_sliding());
        QCOMPARE(dialog.stack->currentIndex(), 1);
        QCOMPARE(dialog.tab_group->checkedId(), dialog.stack->currentIndex());
        // Once the slide is over a click goes through again.
        QTest::mouseClick(dialog.tab_group->button(2), Qt::LeftButton);
        QTRY_VERIFY(!dialog.stack->is_sliding());
        QCOMPARE(dialog.stack->currentIndex(), 2);
        QCOMPARE(dialog.tab_group->checkedId(), 2);
    }

    // The runtimes as stored, the custom one named in the interface language; its command field shows
    // only while it is selected.
    void runtime_list_offers_a_custom_command_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("custom_text");
        // Qt Test turns a plain character literal in a row into a QString, so it fits the QString
        // columns.
        QTest::newRow("en") << "en"
                            << "Custom Command";
        QTest::newRow("tr") << "tr" << QStringLiteral("Özel Komut");
    }

    void runtime_list_offers_a_custom_command()
    {
        QFETCH(QString, language);
        QFETCH(QString, custom_text);
        // Replaces the English set by init(), and has to come before the dialog is built so that
        // the entries are made in this language.
        LanguageManager::get().load_language(language);
        TempWorkdir work;
        install_apps(work);
        DeployDialog dialog;
        QStringList texts, stored;
        // The visible text follows the language while the item data stays the same in both, so
        // code that stores or compares a runtime has to use the data.
        for (int i = 0; i < dialog.runtime_list->count(); ++i) {
            texts << dialog.runtime_list->itemText(i);
            stored << dialog.runtime_list->itemData(i).toString();
        }
        QCOMPARE(texts, (QStringList{"PHP Native", "Python Script", "Node.js", custom_text}));
        QCOMPARE(stored, (QStringList{"PHP Native", "Python Script", "Node.js", "Custom Command"}));
        QCOMPARE(dialog.runtime_list->currentIndex(), 0);
        for (int i = 0; i < dialog.runtime_list->count(); ++i) {
            dialog.runtime_list->setCurrentIndex(i);
            // isHidden() and not isVisible(), because the dialog is never shown here and
            // isVisible() would be false for each of its widgets.
            QCOMPARE(dialog.command_block->isHidden(), i != 3);
        }
        QCOMPARE(dialog.command_field->accessibleName(), i18n::tr(QStringLiteral("a11y.deploy.command")));
        // If the translation were empty, the comparison above would pass with two empty strings;
        // this rules that out.
        QVERIFY(!dialog.command_field->accessibleName().isEmpty());
    }

    // An application started by its package.json gets "npm start", and the line under the field says
    // why; one with a server.js (the Node.js runtime's) or without a start script does not.
    void package_json_start_suggests_npm_start_data()
    {
        QTest::addColumn<QByteArray>("package_json");
        QTest::addColumn<bool>("server_js");
        QTest::addColumn<bool>("suggested");
        // Only a start entry with some text in it counts. The rows below take it away, empty it or
        // cut the JSON short, and none of those may bring a suggestion.
        const QByteArray start = R"({"name": "web", "scripts": {"start": "serve -l $PORT"}})";
        QTest::newRow("start script") << start << false << true;
        QTest::newRow("start script and server.js") << start << true << false;
        QTest::newRow("no start script") << QByteArray(R"({"scripts": {"build": "x"}})") << false << false;
        QTest::newRow("empty start script") << QByteArray(R"({"scripts": {"start": ""}})") << false << false;
        QTest::newRow("not JSON") << QByteArray("{start") << false << false;
    }

    void package_json_start_suggests_npm_start()
    {
        QFETCH(QByteArray, package_json);
        QFETCH(bool, server_js);
        QFETCH(bool, suggested);
        TempWorkdir work;
        install_apps(work);
        // Written before the dialog is built, so that "web" is in the source list and can be
        // preselected by name.
        QVERIFY(write_file(work.systems_root() + QStringLiteral("/web/package.json"), package_json));
        if (server_js)
            QVERIFY(write_file(work.systems_root() + QStringLiteral("/web/server.js")));
        const QString note = i18n::tr(QStringLiteral("deploy.command_npm_start"));

        DeployDialog dialog(nullptr, QStringLiteral("web"));
        QCOMPARE(dialog.source_list->currentText(), QStringLiteral("web"));
        // The item data is compared because the visible text depends on the language. Without a
        // suggestion the runtime stays at the first entry, PHP Native.
        QCOMPARE(dialog.runtime_list->currentData().toString(),
                 suggested ? QStringLiteral("Custom Command") : QStringLiteral("PHP Native"));
        QCOMPARE(dialog.command_field->text(), suggested ? QStringLiteral("npm start") : QString());
        // Tested with contains(), so the line may hold other text besides the note.
        QCOMPARE(dialog.command_hint->text().contains(note), suggested);
        QCOMPARE(dialog.command_block->isHidden(), !suggested);

        // Another source takes the suggestion back.
        set_source(dialog, QStringLiteral("pyapp"));
        // Runtime, command and note all go back; a leftover "npm start" would otherwise be offered
        // for an application that has no such script.
        QCOMPARE(dialog.runtime_list->currentData().toString(), QStringLiteral("PHP Native"));
        QVERIFY(dialog.command_field->text().isEmpty());
        QVERIFY(!dialog.command_hint->text().contains(note));
    }

    void package_json_of_the_first_source_is_read_at_opening()
    {
        // Without install_apps() this is the only application, so it is selected from the start
        // and no later choice can cause the file to be read.
        TempWorkdir work;
        QVERIFY(write_file(work.systems_root() + QStringLiteral("/aaa/package.json"),
                           R"({"scripts": {"start": "x"}})"));
        DeployDialog dialog;
        QCOMPARE(dialog.source_list->count(), 1);
        QCOMPARE(dialog.source_list->currentText(), QStringLiteral("aaa"));
        QCOMPARE(dialog.command_field->text(), QStringLiteral("npm start"));
    }

    void deploys_a_custom_command()
    {
        TempWorkdir work;
        install_apps(work);
        QWidget parent;
        parent.resize(900, 700);
        DeployDialog dialog(&parent);
        set_source(dialog, QStringLiteral("pyapp"));
        const QString target = work.path(QStringLiteral("custom"));
        dialog.target_field->setText(target);
        const int port = DeploymentInjector::find_available_port(31500);
        dialog.port_field->setText(QString::number(port));
        // Entry 3 is Custom Command, the one runtime for which the command field is shown and
        // used.
        dialog.runtime_list->setCurrentIndex(3);
        dialog.show();

        // Nothing to run, or a quote left open: said, and nothing deployed.
        for (const QString &bad : {QStringLiteral("  "), QStringLiteral("python3 'server.py")}) {
            dialog.command_field->setText(bad);
            // The port and target are good in both rounds, so the command alone causes the
            // refusal.
            QTest::mouseClick(dialog.btn_deploy, Qt::LeftButton);
            QVERIFY(dialog.isVisible());
            QVERIFY(!QFileInfo::exists(target));
        }
        // One toast for each refused command, so the count also shows that neither attempt
        // reported a success.
        QCOMPARE(toasts(&parent).size(), 2);

        // The manifest keeps the command twice: the template as typed, and the command with the
        // port filled in. Port 31500 would give "python3 server.py --port 31500".
        dialog.command_field->setText(QStringLiteral("python3 server.py --port {port}"));
        QTest::mouseClick(dialog.btn_deploy, Qt::LeftButton);
        // The same dialog deploys after two refusals, so a refused attempt must leave it ready for
        // another.
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        const Record manifest = read_json(target + QStringLiteral("/manifest.json"));
        QCOMPARE(record_text(manifest, "runtime"), QStringLiteral("Custom Command"));
        QCOMPARE(record_text(manifest, "command_template"),
                 QStringLiteral("python3 server.py --port {port}"));
        QCOMPARE(record_text(manifest, "command"), QStringLiteral("python3 server.py --port %1").arg(port));
        QCOMPARE(record_text(read_registry()[0], "runtime"), QStringLiteral("Custom Command"));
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
        // Guards the check above: a search that found no controls at all would find none without a
        // name either.
        QVERIFY(names.controls >= 10);
        QCOMPARE(dialog.btn_deploy->accessibleName(), QStringLiteral("Deploy the application"));
        // Loaded before the second dialog is built, since that dialog has to take its names in the
        // new language.
        LanguageManager::get().load_language(QStringLiteral("tr"));
        DeployDialog turkish;
        QCOMPARE(turkish.btn_deploy->accessibleName(), QStringLiteral("Uygulamayı yayına al"));
        QCOMPARE(turkish.port_field->accessibleName(), QStringLiteral("Port"));
    }
};

// The dialog is made of widgets, so the main function has to create a QApplication. The generated
// moc code is included below because the Q_OBJECT class is defined in a source file and not in a
// header.
QTEST_MAIN(TestDeployDialog)
#include "test_deploy_dialog.moc"
