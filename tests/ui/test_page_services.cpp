/*
 * Drives the services page end to end: helpers install the fixture apps in a temporary folder and
 * deploy them, through the dialog or straight through DeploymentInjector, and the tests then work
 * the cards and compare what is on screen with the files, the registry and the ports. A
 * TempWorkdir has to be created first, since the registry is addressed by a relative path. The
 * page may replace its cards on a refresh, so tests mostly look a card up by its deployment path
 * each time they need one. Dialogs are handled by a callback set up before the click that opens
 * them. RunnerManager is one instance shared by the tests, and cleanup() stops whatever a test
 * left running.
 */
#include "core/deployment_injector.h"
#include "core/deployment_rules.h"
#include "core/language_manager.h"
#include "core/records.h"
#include "core/runner_manager.h"
#include "core/tcp_port.h"
#include "support/files.h"
#include "support/port_probe.h"
#include "support/temp_workdir.h"
#include "support/ui/accessible_names.h"
#include "support/ui/modal_answer.h"
#include "support/ui/page_fit.h"
#include "support/ui/url_catcher.h"
#include "ui/dialogs/deploy_dialog.h"
#include "ui/dialogs/service_settings_dialog.h"
#include "ui/dialogs/toast.h"
#include "ui/views/services/page_services.h"
#include "ui/widgets/modern_toggle.h"
#include "ui/views/services/service_card.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSignalSpy>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

// The services page over real deployments of the runner fixtures: python, node and the PHP built-in
// server, made through the deploy dialog, started, opened, stopped and deleted from their cards.

namespace {

// HALVEX_SOURCE_DIR must expand to a string literal, as it is joined to the path at compile time.
const QString FIXTURES = QStringLiteral(HALVEX_SOURCE_DIR "/tests/fixtures/runner");

// Copies a folder recursively and stops at the first failure, leaving what has been copied so far.
// Hidden files are not in the listing and are not copied, and QFile::copy refuses to overwrite, so
// the target should be new. An empty or absent source gives an empty target and true.
bool copy_tree(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    for (const QFileInfo &entry : QDir(from).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        const QString target = QDir(to).filePath(entry.fileName());
        if (entry.isDir() ? !copy_tree(entry.filePath(), target) : !QFile::copy(entry.filePath(), target))
            return false;
    }
    return true;
}

// The fixtures as installed applications: pyapp, nodeapp and phpapp (with a halvex.json name).
void install_apps(const TempWorkdir &work)
{
    // QFile::copy does not create folders, so the two single-file apps need theirs made first;
    // copy_tree() makes the one for the PHP app itself.
    const QString root = work.systems_root();
    QVERIFY(QDir().mkpath(root + QStringLiteral("/pyapp")) &&
            QDir().mkpath(root + QStringLiteral("/nodeapp")));
    QVERIFY(QFile::copy(FIXTURES + QStringLiteral("/server.py"), root + QStringLiteral("/pyapp/server.py")));
    QVERIFY(
        QFile::copy(FIXTURES + QStringLiteral("/server.js"), root + QStringLiteral("/nodeapp/server.js")));
    QVERIFY(copy_tree(FIXTURES + QStringLiteral("/php-app"), root + QStringLiteral("/phpapp")));
    // The name contains tags on purpose: the cards and the accessible names are later expected to
    // show them as they are written.
    QVERIFY(write_file(root + QStringLiteral("/phpapp/halvex.json"), R"({"name": "PHP <i>Site</i>"})"));
}

// The path identifies a deployment, as names may repeat. The result is null while no card has that
// path and may become stale with the next refresh, which is why the waiting checks call this again
// on each try.
ServiceCard *card_for(PageServices &page, const QString &path)
{
    for (ServiceCard *card : page.cards()) {
        if (card->path() == path)
            return card;
    }
    return nullptr;
}

QPushButton *button(ServiceCard *card, const char *name)
{
    // A missing card is passed on as null, so a lookup can be nested in a call to card_for(). A
    // null result alone does not tell whether the card or the button is missing.
    return card ? card->findChild<QPushButton *>(QString::fromLatin1(name)) : nullptr;
}

// Deploys through the page's new-deployment button, filling the dialog as a user would.
void deploy_through_dialog(PageServices &page, const QString &source, const QString &target, int port,
                           int runtime, int webroot)
{
    // Shows that the callback reached the point of deploying. It can be checked right after the
    // click on the new-deployment button because that click returns only once the dialog has
    // closed.
    bool filled = false;
    when_modal(&page, [&](QWidget *modal) {
        auto *dialog = qobject_cast<DeployDialog *>(modal);
        // A failing check in here returns from the callback alone; the test then fails on `filled`
        // as well.
        QVERIFY(dialog);
        // Chosen by text because the order of the installed apps is not fixed by this helper;
        // runtime and web root are passed as positions in their lists.
        dialog->source_list->setCurrentIndex(dialog->source_list->findText(source));
        // The field may hold a suggestion, and typed keys are added to what is there, so it is
        // emptied first. The same goes for the port.
        dialog->target_field->clear();
        QTest::keyClicks(dialog->target_field, target);
        dialog->port_field->clear();
        QTest::keyClicks(dialog->port_field, QString::number(port));
        dialog->runtime_list->setCurrentIndex(runtime);
        dialog->webroot_list->setCurrentIndex(webroot);
        filled = true;
        QTest::mouseClick(dialog->btn_deploy, Qt::LeftButton);
    });
    QTest::mouseClick(page.btn_new, Qt::LeftButton);
    QVERIFY(filled);
}

// Builds the expected accessible name from the translation in the loaded language, for example
// "Gone, stopped, port 8102". The state is a parameter instead of being read from the card, so the
// card can be compared with what the runner reported.
QString card_state_text(const ServiceCard *card, bool running)
{
    return i18n::tr(running ? QStringLiteral("a11y.services.card_running")
                            : QStringLiteral("a11y.services.card_stopped"))
        .replace(QStringLiteral("{name}"), card->display_name())
        .replace(QStringLiteral("{port}"), card->port());
}

// The fixtures installed and "pyapp" deployed to top/`folder` on `port` with the environment `env`,
// and its files as the deploy wrote them.
struct DeployedPyapp {
    // Must stay the first member: members are initialised in the order of declaration, and
    // `target` is computed from this folder. It is also destroyed last.
    TempWorkdir work;
    QString target;
    QByteArray env_before;
    QByteArray manifest_before;

    explicit DeployedPyapp(const QString &folder = QStringLiteral("site"), int port = 8124,
                           const QString &env = QStringLiteral("A=1"))
        : target(work.path(folder))
    {
        // Deploying takes the app from the systems root, so the apps are installed first. The two
        // files are read after the deploy and serve as the reference for check_unchanged().
        install_apps(work);
        DeploymentInjector::deploy(QStringLiteral("pyapp"), target, QStringLiteral("Python Script"),
                                   QString::number(port), env);
        env_before = read_file(env_path());
        manifest_before = read_file(manifest_path());
    }

    QString env_path() const { return target + QStringLiteral("/.env"); }
    QString manifest_path() const { return target + QStringLiteral("/manifest.json"); }

    // Nothing of the deployment changed: files, registry and restart on crash.
    void check_unchanged() const
    {
        // Valid for the default port only, as 8124 is written out below, and for a registry whose
        // first record is this deployment. An object made with another port has to be checked by
        // other means.
        QVERIFY(!DeploymentInjector::restart_on_crash(target));
        QCOMPARE(read_file(env_path()), env_before);
        QCOMPARE(read_file(manifest_path()), manifest_before);
        QCOMPARE(record_text(read_registry()[0], "port"), QStringLiteral("8124"));
    }
};

void show_page(PageServices &page)
{
    page.resize(1000, 700);
    page.show();
    // The tests read the page's cards only after this call.
    page.retranslate_ui();
}

// Opens the settings drawer of the card of `target` and, once the drawer has slid in (clicks reach
// its buttons only then), hands it to `act`, which closes it; returns when it has closed.
void in_settings_drawer(PageServices &page, const QString &target,
                        const std::function<void(ServiceSettingsDialog *)> &act)
{
    // Set by the callback before its own checks, so that a failing check is reported as itself and
    // does not also run into the wait for the drawer.
    bool answered = false;
    when_modal(&page, [&](QWidget *modal) {
        answered = true;
        auto *drawer = qobject_cast<ServiceSettingsDialog *>(modal);
        QVERIFY(drawer);
        // The wait runs inside the modal callback: it keeps processing events, so the animation
        // can come to its end.
        QTRY_COMPARE(drawer->findChild<QPropertyAnimation *>(QStringLiteral("DrawerSlide"))->state(),
                     QAbstractAnimation::Stopped);
        // Ties this helper to deployments made with the default port of DeployedPyapp.
        QCOMPARE(drawer->port_field->text(), QStringLiteral("8124"));
        act(drawer);
    });
    QTest::mouseClick(button(card_for(page, target), "btn_settings"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(answered, 5000);
    // Returning only after the drawer has closed lets the callers read the files right away, when
    // the saving or cancelling is over.
    QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget(), 5000);
}

// Changes restart on crash (off for a record without the member) and the environment in the drawer
// and clears the port, for the caller to type one.
void change_everything(ServiceSettingsDialog *drawer, const QByteArray &env_before)
{
    // Checks the starting state first: if the switch were already on, the click would turn it off
    // and the later checks would mean something else.
    QCOMPARE(drawer->env_editor->toPlainText(), QString::fromUtf8(env_before));
    QVERIFY(!drawer->restart_toggle->isChecked());
    QTest::mouseClick(drawer->restart_toggle, Qt::LeftButton);
    // The PORT line in the environment and the port field are separate inputs. This sets just the
    // first; the caller types the second, valid or not.
    drawer->env_editor->setPlainText(QStringLiteral("PORT=9000\nB=2"));
    drawer->port_field->clear();
}

} // namespace

class TestPageServices : public QObject {
    Q_OBJECT

private slots:
    void init() { LanguageManager::get().load_language(QStringLiteral("en")); }
    // Also runs after a failed test, so that a service it had started does not keep its port and
    // process into the next one.
    void cleanup() { RunnerManager::get().stop_all(); }

    void empty_registry_shows_the_notice_under_the_header()
    {
        TempWorkdir work;
        PageServices page;
        // The notice is expected on a page that has never been shown, so it depends on this call
        // and not on a show event.
        page.retranslate_ui();
        auto *notice = page.findChild<QLabel *>(QStringLiteral("services_empty"));
        QVERIFY(notice);
        QCOMPARE(notice->text(), i18n::tr(QStringLiteral("services.no_deployments")));
        QVERIFY(page.cards().isEmpty());
        // The page renews itself every five seconds, and the timer has to be running even with
        // nothing deployed.
        QCOMPARE(page.timer->interval(), 5000);
        QVERIFY(page.timer->isActive());

        // The header stays through rebuilds and language changes.
        page.refresh();
        // The header is compared by pointer at index 0: a rebuild must take away what is below it
        // and neither replace it nor put anything above it.
        QCOMPARE(page.content_layout->itemAt(0)->widget(), page.header);
        LanguageManager::get().load_language(QStringLiteral("tr"));
        page.retranslate_ui();
        QCOMPARE(page.content_layout->itemAt(0)->widget(), page.header);
        QCOMPARE(page.findChild<QLabel *>(QStringLiteral("services_title"))->text(),
                 QStringLiteral("Servisler"));
        QCOMPARE(page.btn_new->text(), QStringLiteral("Yeni Dağıtım"));
        QCOMPARE(page.btn_refresh->accessibleName(), QStringLiteral("Listeyi yenile"));
    }

    // Display names: the installed application's name, else the folder name capitalised; names from
    // files are shown as plain text.
    void cards_show_display_names_and_ports()
    {
        TempWorkdir work;
        install_apps(work);
        // Two records that differ in form: the port is a string in one and a number in the other,
        // and both must be readable. "gONE" is not installed, so its name comes from the folder
        // name as "Gone", with the remaining letters in lower case. The paths need not exist.
        QVERIFY(write_file(QStringLiteral("deployments.json"),
                           R"([{"name": "phpapp", "path": "/srv/a", "port": "8101"},
                      {"name": "gONE", "path": "/srv/b", "port": 8102}])"));
        PageServices page;
        page.retranslate_ui();
        const QList<ServiceCard *> cards = page.cards();
        QCOMPARE(cards.size(), 2);
        auto *name = cards[0]->findChild<QLabel *>(QStringLiteral("card_name"));
        QCOMPARE(name->text(), QStringLiteral("PHP <i>Site</i>"));
        // QLabel guesses the format by default and would render the tags, so the plain format is
        // checked along with the text.
        QCOMPARE(name->textFormat(), Qt::PlainText);
        QCOMPARE(cards[1]->display_name(), QStringLiteral("Gone"));
        QCOMPARE(cards[1]->findChild<QLabel *>(QStringLiteral("card_port"))->text(),
                 QStringLiteral("Port: 8102 • Localhost"));
        // A stopped card offers settings, terminal, start and delete; no open or stop.
        QVERIFY(button(cards[1], "btn_start") && button(cards[1], "btn_delete"));
        QVERIFY(!button(cards[1], "btn_open") && !button(cards[1], "btn_stop"));
        QCOMPARE(cards[1]->accessibleName(), QStringLiteral("Gone, stopped, port 8102"));
        QCOMPARE(button(cards[1], "btn_delete")->accessibleName(), QStringLiteral("Delete Gone"));
        QSignalSpy console(&page, &PageServices::console_requested);
        QTest::mouseClick(button(cards[1], "btn_terminal"), Qt::LeftButton);
        // The click opens no console here; it only asks for one, naming the service by its path
        // and its display name.
        QCOMPARE(console.count(), 1);
        QCOMPARE(console.first(), (QList<QVariant>{QStringLiteral("/srv/b"), QStringLiteral("Gone")}));
    }

    // The whole road for each runtime.
    void service_road_data()
    {
        // The runtime and the web root are list positions in the deploy dialog: 1 for Python, 2
        // for Node and 0 for PHP. Only the PHP row picks the second web root.
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("runtime");
        QTest::addColumn<int>("webroot");
        QTest::addColumn<QString>("name");
        QTest::newRow("python") << QStringLiteral("pyapp") << 1 << 0 << QStringLiteral("Pyapp");
        QTest::newRow("node") << QStringLiteral("nodeapp") << 2 << 0 << QStringLiteral("Nodeapp");
        QTest::newRow("php") << QStringLiteral("phpapp") << 0 << 1 << QStringLiteral("PHP <i>Site</i>");
    }

    // Goes through deploy, start, open, stop and delete in that order, because each step needs the
    // state left by the one before: a running card offers no delete, so the service has to be
    // stopped before it can be removed.
    void service_road()
    {
        QFETCH(QString, source);
        QFETCH(int, runtime);
        QFETCH(int, webroot);
        QFETCH(QString, name);
        TempWorkdir work;
        install_apps(work);
        UrlCatcher catcher;
        PageServices page;
        show_page(page);
        const QString target = work.path(QStringLiteral("deployed-") + source);
        // Picked at run time, so that a port in use on the machine does not break the test.
        const int port = DeploymentInjector::find_available_port(unused_port());

        deploy_through_dialog(page, source, target, port, runtime, webroot);
        QVERIFY(QFileInfo::exists(target + QStringLiteral("/manifest.json")));
        ServiceCard *card = card_for(page, target);
        QVERIFY(card);
        QCOMPARE(card->display_name(), name);
        QVERIFY(!card->running());

        QTest::mouseClick(button(card, "btn_start"), Qt::LeftButton);
        // The lookup is part of the condition: while a refresh is replacing the card there may be
        // none for a moment, and an old pointer would be of no use.
        QTRY_VERIFY_WITH_TIMEOUT(card_for(page, target) && card_for(page, target)->running(), 15000);
        // A running process is not yet a listening one, so the port is awaited separately before
        // the card is used.
        QTRY_VERIFY_WITH_TIMEOUT(accepts(port), 15000);
        card = card_for(page, target);
        auto *dot = card->findChild<QFrame *>(QStringLiteral("status_dot"));
        // A card made by the latest refresh takes its style sheet when it is first polished.
        dot->ensurePolished();
        // The green of a running service, read from the palette after the style sheet has been
        // applied.
        QCOMPARE(dot->palette().color(QPalette::Window), QColor(QStringLiteral("#10b981")));
        QVERIFY(!button(card, "btn_delete") && !button(card, "btn_start"));
        // What the service uses, filled in by the page's refresh.
        const auto *usage = card->findChild<QLabel *>(QStringLiteral("card_usage"));
        QVERIFY(usage);
        // The values change from one sample to the next, so only the form is checked: a number and
        // a percent sign, then an amount in KB or MB with at most one decimal, such as "2.5 %"
        // followed by "31.2 MB".
        QTRY_VERIFY_WITH_TIMEOUT(
            card_for(page, target)->findChild<QLabel *>(QStringLiteral("card_usage")) &&
                card_for(page, target)
                    ->findChild<QLabel *>(QStringLiteral("card_usage"))
                    ->text()
                    .contains(QRegularExpression(QStringLiteral("\\d %.*\\d+(\\.\\d)? [KM]B"))),
            10000);
        card = card_for(page, target);
        QVERIFY(card->findChild<QLabel *>(QStringLiteral("card_usage"))->accessibleName().contains(name));
        QTest::mouseClick(button(card, "btn_open"), Qt::LeftButton);
        QCOMPARE(catcher.opened, QList<QUrl>{QUrl(QStringLiteral("http://localhost:%1").arg(port))});

        QTest::mouseClick(button(card, "btn_stop"), Qt::LeftButton);
        // Tested without waiting: the stop has to have released the port by the time the click
        // returns, or a quick restart on the same port could fail.
        QVERIFY(!accepts(port));
        QVERIFY(!tcp_port::is_taken(port));
        // The card, unlike the port, is given time to follow.
        QTRY_VERIFY_WITH_TIMEOUT(card_for(page, target) && !card_for(page, target)->running(), 5000);

        card = card_for(page, target);
        // Set up before the click, as the question is modal.
        answer_next_modal(&page, QStringLiteral("ConfirmYes"));
        QTest::mouseClick(button(card, "btn_delete"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(target), 10000);
        // The folder and the record both have to go; once the registry is empty, the notice comes
        // back in place of the cards.
        QCOMPARE(read_registry().size(), std::size_t(0));
        QTRY_VERIFY(page.findChild<QLabel *>(QStringLiteral("services_empty")));
    }

    void declined_delete_changes_nothing()
    {
        // The reference to `target` below stays valid because `app` lives to the end of the test.
        // The environment is empty, as nothing here looks at it.
        const DeployedPyapp app(QStringLiteral("kept"), 8123, QString());
        const QString &target = app.target;
        PageServices page;
        page.show();
        page.retranslate_ui();
        QString asked;
        // The question is read before it is answered, since the answer closes the dialog. It has
        // to name the app, so that the user sees which deployment is meant.
        when_modal(&page, [&](QWidget *confirm) {
            asked = confirm->findChild<QLabel *>(QStringLiteral("ConfirmMessage"))->text();
            answer(confirm, QStringLiteral("ConfirmCancel"));
        });
        QTest::mouseClick(button(card_for(page, target), "btn_delete"), Qt::LeftButton);
        QTRY_VERIFY(!asked.isEmpty());
        QCOMPARE(asked,
                 QStringLiteral("Are you sure you want to delete this deployment and its folder?\n\nPyapp"));
        // Both halves of a deployment are checked, the files and the record, as a delete removes
        // both.
        QVERIFY(QFileInfo::exists(target + QStringLiteral("/server.py")));
        QCOMPARE(read_registry().size(), std::size_t(1));
    }

    // The drawer writes port, .env and restart on crash together.
    void settings_drawer_saves_everything()
    {
        DeployedPyapp app;
        PageServices page;
        show_page(page);
        in_settings_drawer(page, app.target, [&](ServiceSettingsDialog *drawer) {
            change_everything(drawer, app.env_before);
            QTest::keyClicks(drawer->port_field, QStringLiteral("9000"));
            QTest::mouseClick(drawer->btn_save, Qt::LeftButton);
        });
        // Checked after the drawer has closed. The new port has to reach three places, the .env,
        // the start command in the manifest and the registry, or the next start would use a
        // different port from the one on the card.
        QVERIFY(DeploymentInjector::restart_on_crash(app.target));
        QCOMPARE(read_file(app.env_path()), QByteArray("PORT=9000\nB=2"));
        QVERIFY(read_file(app.manifest_path()).contains("--port 9000"));
        QCOMPARE(record_text(read_registry()[0], "port"), QStringLiteral("9000"));
        // The files are already written, but the card shows the new port only after the page's
        // next refresh, hence the wait.
        QTRY_COMPARE(card_for(page, app.target)->port(), QStringLiteral("9000"));
    }

    // Cancelled after every change, the drawer writes nothing.
    void settings_drawer_cancelled_writes_nothing()
    {
        DeployedPyapp app;
        PageServices page;
        show_page(page);
        in_settings_drawer(page, app.target, [&](ServiceSettingsDialog *drawer) {
            // The same changes and the same valid port as in the saving test; the button pressed
            // at the end is the one difference between the two.
            change_everything(drawer, app.env_before);
            QTest::keyClicks(drawer->port_field, QStringLiteral("9000"));
            QTest::mouseClick(drawer->btn_cancel, Qt::LeftButton);
        });
        app.check_unchanged();
    }

    // A port that is no port is refused: the drawer stays open with the input and says why, and
    // nothing is written.
    void settings_drawer_refuses_a_port_that_is_no_port()
    {
        DeployedPyapp app;
        PageServices page;
        show_page(page);
        // The outcome is noted inside the callback and judged after the drawer has closed. A check
        // that failed in there would return before Escape is sent and leave the drawer open.
        bool stayed_open = false;
        QString error_toast;
        in_settings_drawer(page, app.target, [&](ServiceSettingsDialog *drawer) {
            change_everything(drawer, app.env_before);
            QTest::keyClicks(drawer->port_field, QStringLiteral("abc"));
            QTest::mouseClick(drawer->btn_save, Qt::LeftButton);
            stayed_open = drawer->isVisible() && drawer->port_field->text() == QLatin1String("abc");
            if (auto *toast = drawer->findChild<Toast *>())
                error_toast = toast->message();
            QTest::keyClick(drawer, Qt::Key_Escape);
        });
        app.check_unchanged();
        QVERIFY(stayed_open);
        QVERIFY2(error_toast.contains(QStringLiteral("abc")), qPrintable(error_toast));
    }

    // A .env that exists but cannot be read, also by root (a folder in its place), is never offered
    // for saving.
    void settings_drawer_never_offers_an_unreadable_env()
    {
        DeployedPyapp app;
        // The file has to go first, since a folder can't be made under a name already taken by a
        // file. The folder inside it serves as a mark: if it is still there afterwards, nothing
        // was written in place of the .env.
        QVERIFY(QFile::remove(app.env_path()) && QDir().mkpath(app.env_path() + QStringLiteral("/inside")));
        PageServices page;
        show_page(page);
        in_settings_drawer(page, app.target, [&](ServiceSettingsDialog *drawer) {
            QVERIFY(drawer->env_error->isVisible());
            QVERIFY(drawer->env_error->text().contains(QStringLiteral("cannot be read")));
            QVERIFY(!drawer->btn_save->isVisible());
            // Called directly, because hiding the button is not enough: the drawer itself has to
            // refuse, however the save is reached. It stays open, and is closed with the cancel
            // button.
            drawer->save();
            QTest::mouseClick(drawer->btn_cancel, Qt::LeftButton);
        });
        QVERIFY(QFileInfo::exists(app.env_path() + QStringLiteral("/inside")));
        QCOMPARE(read_file(app.manifest_path()), app.manifest_before);
    }

    // A deployment folder of 70 characters: from the window's minimum size up, in both languages,
    // nothing scrolls sideways and every button is in sight; the name ends in "…" where it does not
    // fit and is whole in the tooltip and the accessible name.
    void long_names_fit_the_page_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("elided");
        for (const QString &language : {QStringLiteral("en"), QStringLiteral("tr")}) {
            // The same name is tried at two sizes. At the minimum it must be cut; the larger one,
            // which comes to 1620 x 1020, has room for all 70 characters, so there a cut would be
            // an error.
            QTest::addRow("%s, minimum window", qPrintable(language)) << language << page_at_minimum << true;
            QTest::addRow("%s, 1920 x 1080", qPrintable(language))
                << language << QSize(1920 - 2 * 10 - 280, 1080 - 2 * 10 - 40) << false;
        }
    }

    void long_names_fit_the_page()
    {
        QFETCH(QString, language);
        QFETCH(QSize, size);
        QFETCH(bool, elided);
        LanguageManager::get().load_language(language);
        TempWorkdir work;
        const QString folder =
            QStringLiteral("customer_portal_with_a_rather_long_name_for_the_staging_machine_v2_abc");
        const QString long_name = deployment_rules::folder_display_name(folder);
        // Makes sure that the display rule keeps the full length; a shorter name might fit and
        // make the check for "…" meaningless.
        QCOMPARE(long_name.size(), 70);
        QVERIFY(write_file(QStringLiteral("deployments.json"),
                           QStringLiteral(R"([{"name": "%1", "path": "/srv/a", "port": "8101"},
                                     {"name": "blog", "path": "/srv/b", "port": "8102"}])")
                               .arg(folder)
                               .toUtf8()));
        PageServices page;
        page.resize(size);
        page.show();
        page.retranslate_ui();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // Needed before the wait below: all_of is true for an empty list, so a page without cards
        // would pass as laid out.
        QCOMPARE(page.cards().size(), 2);
        // Laid out: the scroll area has sized its widget to the layout, and a new card is 100 px wide until
        // its layout places it.
        const auto laid_out = [&] {
            const QList<ServiceCard *> cards = page.cards();
            return sized_to_content(page.scroll) &&
                   std::all_of(cards.cbegin(), cards.cend(), [](const ServiceCard *card) {
                       return card->isVisible() && card->width() > 100;
                   });
        };
        QTRY_VERIFY(laid_out());

        // Gives the faults as text, empty when there are none, and is run again for the failure
        // message.
        const auto misplaced = [&] {
            QString found;
            if (page.scroll->horizontalScrollBar()->isVisible())
                found += QStringLiteral("horizontal scroll bar shown; ");
            for (QPushButton *button : page.content->findChildren<QPushButton *>())
                found += outside(page.scroll, button);
            for (ServiceCard *card : page.cards())
                found += outside(page.scroll, card);
            return found;
        };
        QTRY_VERIFY2(misplaced().isEmpty(), qPrintable(misplaced()));

        ServiceCard *card = page.cards().first();
        QCOMPARE(card->display_name(), long_name);
        QVERIFY(button(card, "btn_start") && button(card, "btn_delete"));
        auto *name = card->findChild<QLabel *>(QStringLiteral("card_name"));
        // Works both ways: where the name does not fit, the label must differ from it, and where
        // it does, the label must show it unchanged.
        QCOMPARE(name->text() != long_name, elided);
        if (elided)
            QVERIFY2(name->text().endsWith(u'…'), qPrintable(name->text()));
        // Holds at both sizes, so that a shortened name can still be read in full by mouse and by
        // screen reader.
        QCOMPARE(name->toolTip(), long_name);
        QCOMPARE(name->accessibleName(), long_name);
        // The name never runs under the buttons beside it.
        QVERIFY(name->geometry().right() < button(card, "btn_settings")->geometry().left());
    }

    // The header's texts and buttons line up with the edges of the cards below.
    void header_lines_up_with_the_cards()
    {
        TempWorkdir work;
        QVERIFY(write_file(QStringLiteral("deployments.json"),
                           R"([{"name": "blog", "path": "/srv/b", "port": "8102"}])"));
        PageServices page;
        page.resize(page_at_minimum);
        page.show();
        page.retranslate_ui();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QCOMPARE(page.cards().size(), 1);
        // Header and cards have different parents, so both edges are translated to the page's
        // coordinates before they are compared.
        const auto left_of = [&](const QWidget *widget) { return widget->mapTo(&page, QPoint(0, 0)).x(); };
        const auto right_of = [&](const QWidget *widget) {
            return widget->mapTo(&page, QPoint(widget->width(), 0)).x();
        };
        const ServiceCard *card = page.cards().first();
        // Positions mean nothing before the layout has run, so the card is awaited first; the
        // other widgets are measured after it.
        QTRY_VERIFY(card->width() > 0 && card->isVisible());
        QCOMPARE(left_of(page.findChild<QLabel *>(QStringLiteral("services_title"))), left_of(card));
        QCOMPARE(left_of(page.findChild<QLabel *>(QStringLiteral("services_subtitle"))), left_of(card));
        QCOMPARE(right_of(page.btn_new), right_of(card));
    }

    // A card shows a start and a stop the moment the runner reports them: checked inside the runner's
    // signal, before any delayed rebuild could have run.
    void card_follows_the_runner_at_once()
    {
        const int port = DeploymentInjector::find_available_port(unused_port());
        const DeployedPyapp app(QStringLiteral("live"), port, QString());
        const QString &target = app.target;
        PageServices page;
        show_page(page);
        QVERIFY(card_for(page, target) && !card_for(page, target)->running());

        // What the card showed at each report of the runner about this service.
        struct Seen {
            bool running;
            bool card_running;
            QString state_text;
            QString expected_text;
            bool action_shown;
        };
        // Filled by the handler and judged later, outside it. What was on the card is recorded at
        // the time of the signal, since by the time of the checks an ordinary refresh might have
        // put a late card right.
        QList<Seen> seen;
        // Qt calls directly connected slots in the order of connection. This one is connected
        // after the page has been built, so it sees what the page did on the same signal, but
        // nothing that was put off until later.
        connect(&RunnerManager::get(), &RunnerManager::status_changed, &page,
                [&](const QString &path, bool running) {
                    // The runner reports on every service it looks after; the others are left out.
                    if (path != target)
                        return;
                    ServiceCard *card = card_for(page, target);
                    QVERIFY(card);
                    // The button is part of the record, as a card could change its state and still
                    // offer the action of the old one: stop has to be there while running, start
                    // while stopped.
                    seen << Seen{running, card->running(), card->accessibleName(),
                                 card_state_text(card, running),
                                 button(card, running ? "btn_stop" : "btn_start") != nullptr};
                });

        QTest::mouseClick(button(card_for(page, target), "btn_start"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!seen.isEmpty(), 15000);
        QVERIFY(seen.first().running);
        QVERIFY2(seen.first().card_running, "the card still showed the service stopped");
        QCOMPARE(seen.first().state_text, seen.first().expected_text);
        QVERIFY(seen.first().action_shown);
        // Lets the service get as far as listening, so that the stop is tried on one that is fully
        // up.
        QTRY_VERIFY_WITH_TIMEOUT(accepts(port), 15000);

        // Drops the reports of the start, so that the loop below sees those of the stop only.
        // There may be more than one, and each of them has to agree with the card.
        seen.clear();
        QTest::mouseClick(button(card_for(page, target), "btn_stop"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!seen.isEmpty(), 15000);
        for (const Seen &report : std::as_const(seen)) {
            QVERIFY(!report.running);
            QVERIFY2(!report.card_running, "the card still showed the service running");
            QCOMPARE(report.state_text, report.expected_text);
            QVERIFY(report.action_shown);
        }
    }

    // A running card shows the runner's last sample of what its service uses and reads nothing of
    // the system itself: empty before the first sample, then each new sample as it comes in.
    void card_shows_the_runners_last_sample()
    {
        const int port = DeploymentInjector::find_available_port(unused_port());
        const DeployedPyapp app(QStringLiteral("sampled"), port, QString());
        const QString &target = app.target;
        PageServices page;
        show_page(page);
        RunnerManager &runner = RunnerManager::get();
        // Started through the runner and not through the card, so what is tested is that the card
        // follows from outside. It has to show the service running without any wait.
        runner.start_service(target);
        QVERIFY(runner.is_running(target));
        ServiceCard *card = card_for(page, target);
        QVERIFY(card && card->running());
        // Nothing has been measured yet. Calling update_usage() at this point must leave the label
        // empty instead of having the card measure for itself.
        QVERIFY(!runner.last_usage(target));
        card->update_usage();
        const auto *label = card->findChild<QLabel *>(QStringLiteral("card_usage"));
        QVERIFY(label);
        QVERIFY2(label->text().isEmpty(), qPrintable(label->text()));

        QTRY_VERIFY_WITH_TIMEOUT(runner.last_usage(target).has_value(), 10000);
        // The card must be the same one as before, for the label held since then belongs to it.
        QCOMPARE(card_for(page, target), card);
        const std::optional<ServiceUsage> usage = runner.last_usage(target);
        // Compared right after the wait, before another sample can come in. The expected text uses
        // the same formatting functions as the program, so this checks which sample is shown, not
        // how numbers are written.
        QCOMPARE(label->text(), i18n::tr(QStringLiteral("services.usage"))
                                    .replace(QStringLiteral("{cpu}"), format_cpu_percent(usage->cpu_percent))
                                    .replace(QStringLiteral("{memory}"), format_memory(usage->memory_bytes)));
        // Guards against a sample made up of zeros, which would pass the comparison above.
        QVERIFY(usage->memory_bytes > 0);
    }

    void every_control_has_a_name()
    {
        const DeployedPyapp app(QStringLiteral("a"), 8125, QString());
        PageServices page;
        page.show();
        page.retranslate_ui();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // Goes by the accessibility tree and not by widget class, so it meets the buttons as a
        // screen reader does. The names of offenders are joined for the message.
        const AccessibleNames names = accessible_names(&page, {QAccessible::Button});
        QVERIFY2(names.nameless.isEmpty(), qPrintable(names.nameless.join(u' ')));
        QCOMPARE(names.controls, 6); // refresh, new deployment; settings, terminal, start, delete
        QCOMPARE(page.content->accessibleName(), QStringLiteral("Deployments"));
    }
};

// Defines main(), so this file builds into a test program of its own.
QTEST_MAIN(TestPageServices)
#include "test_page_services.moc"
