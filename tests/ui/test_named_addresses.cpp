/*
 * Follows a deployment's host name from the registry through the address router to the places
 * where the interface shows it. `deploy()` puts a small Python service in a temporary folder and
 * registers it; the tests then build pages, cards or dialogs on that record and read their labels.
 * Router, settings, language and running services are process-wide, so `initTestCase()` sets the
 * common values once and `cleanup()` stops everything after each test. Router and service start
 * asynchronously, which is why the tests wait for a signal or a condition before they read an
 * address.
 */
#include "core/address_router.h"
#include "core/deployment_injector.h"
#include "core/host_name.h"
#include "core/language_manager.h"
#include "core/records.h"
#include "core/runner_manager.h"
#include "core/settings_manager.h"
#include "support/files.h"
#include "support/port_probe.h"
#include "support/service_fixture.h"
#include "support/temp_workdir.h"
#include "support/ui/url_catcher.h"
#include "ui/dialogs/service_settings_dialog.h"
#include "ui/views/console/page_console.h"
#include "ui/views/services/page_services.h"
#include "ui/views/services/service_card.h"
#include "ui/widgets/modern_toggle.h"
#include "ui/views/settings/page_settings.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

// The named addresses in the interface: the settings switch, the host name in the drawer, the
// address on a service card and in the console header, against the real router and services.

namespace {

// The macro has to be a string literal supplied by the build, because the preprocessor joins it
// with the path that follows.
const QString FIXTURES = QStringLiteral(HALVEX_SOURCE_DIR "/tests/fixtures");

// A python deployment named `name` in the registry, on a free port.
DeploymentRecord deploy(const TempWorkdir &work, const QString &name)
{
    // The folder takes the deployment's name, so two deployments in one work directory need
    // different names.
    const QString folder = work.path(name);
    QDir().mkpath(folder);
    QFile::copy(FIXTURES + QStringLiteral("/router/service.py"), folder + QStringLiteral("/service.py"));
    const int port = unused_port();
    // The same port goes into the manifest, its start command and the registry record. If they
    // differed, a test would wait on one port while the service listened on another.
    write_manifest(
        folder,
        {.name = name, .port = port, .command = QStringLiteral("python service.py --port %1").arg(port)});
    const DeploymentRecord record = {{"name", to_utf8(name)},
                                     {"path", to_utf8(folder)},
                                     {"port", std::to_string(port)},
                                     {"runtime", "Python Script"}};
    // Registration order matters to the callers: the drawer test reads its first deployment at
    // index 0 and its second at index 1.
    DeploymentInjector::register_deployment(record);
    return record;
}

} // namespace

class TestNamedAddresses : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void settings_switch_follows_the_router_program();
    void drawer_host_name_data();
    void drawer_host_name();
    void card_and_console_show_and_open_the_named_address();
    void services_page_shows_the_address_once_the_router_runs();
};

void TestNamedAddresses::initTestCase()
{
    // Programs are looked up in `/usr/bin` first, before whatever the caller's search path names.
    // The change holds for the whole test program.
    qputenv("PATH", "/usr/bin:" + qgetenv("PATH"));
    LanguageManager::get().load_language(QStringLiteral("en"));
    // No grace period when services are stopped, so `cleanup()` does not wait one out after each
    // test.
    SettingsManager::get().set_setting(RunnerManager::STOP_GRACE_SETTING, 0);
}

// Runs after every test and data row, failed ones included, so no service or router is carried
// over. Only the enabled switch is put back; the router port is not, and a test that depends on it
// sets its own.
void TestNamedAddresses::cleanup()
{
    RunnerManager::get().cleanup();
    AddressRouter::get().stop();
    SettingsManager::get().set_setting(AddressRouter::ENABLED_SETTING, true);
}

void TestNamedAddresses::settings_switch_follows_the_router_program()
{
    // The number only has to reappear in the switch's description. The router is not started in
    // this test, so nothing listens on the port.
    SettingsManager::get().set_setting(AddressRouter::PORT_SETTING, 8491);
    {
        PageSettings page;
        auto *toggle = page.findChild<ModernToggle *>(QStringLiteral("ToggleNamedAddresses"));
        QVERIFY(toggle);
        QVERIFY(toggle->isEnabled());
        QVERIFY(toggle->isChecked());
        QCOMPARE(toggle->accessibleName(), i18n::tr(QStringLiteral("a11y.settings.named_addresses")));
        QVERIFY2(toggle->accessibleDescription().contains(QStringLiteral(".localhost:8491")),
                 qPrintable(toggle->accessibleDescription()));
        QVERIFY(page.findChild<QPushButton *>(QStringLiteral("BtnRouterConsole")));
        QSignalSpy console(&page, &PageSettings::router_console_requested);
        page.findChild<QPushButton *>(QStringLiteral("BtnRouterConsole"))->click();
        QCOMPARE(console.size(), 1);

        // Off is kept, and the router is not started.
        toggle->click();
        // The click must reach the stored setting and not just the widget, since
        // `AddressRouter::enabled()` is checked right after it.
        QCOMPARE(SettingsManager::get().get_setting(AddressRouter::ENABLED_SETTING).toBool(), false);
        QVERIFY(!AddressRouter::enabled());
        QVERIFY(!AddressRouter::get().is_running());
    }
    // Turned on again before the second half, so that the switch found off there can only be due
    // to the missing program and not to the saved setting.
    SettingsManager::get().set_setting(AddressRouter::ENABLED_SETTING, true);

    // Without the program the switch is off, cannot be turned on, and says how to install it.
    const QByteArray path = qgetenv("PATH");
    QTemporaryDir empty;
    // An empty directory as the whole search path makes the router program impossible to find
    // without touching the installed one.
    qputenv("PATH", empty.path().toLocal8Bit());
    // A failed check returns from the function early; the guard restores the search path even
    // then, and the following tests can find their programs again.
    const auto restore = qScopeGuard([&] { qputenv("PATH", path); });
    PageSettings page;
    auto *toggle = page.findChild<ModernToggle *>(QStringLiteral("ToggleNamedAddresses"));
    QVERIFY(toggle);
    QVERIFY(!toggle->isEnabled());
    QVERIFY(!toggle->isChecked());
    QCOMPARE(toggle->accessibleDescription(), i18n::tr(QStringLiteral("settings.named_addresses_missing")));
    QVERIFY(toggle->accessibleDescription().contains(QStringLiteral("apt install caddy")));
    // The button for the router's console is left out entirely, not merely disabled.
    QVERIFY(!page.findChild<QPushButton *>(QStringLiteral("BtnRouterConsole")));
}

// Each row types a text into the drawer of "Shop" while a deployment "Blog" exists. In the refused
// rows the drawer must not be accepted, nothing is stored, and the derived name "shop" stays in
// force.
void TestNamedAddresses::drawer_host_name_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<QString>("stored"); // the record's member afterwards; empty when absent
    QTest::addColumn<QString>("name");   // the name afterwards

    // Saving the derived name as it stands writes no member to the record, so the name goes on
    // being derived.
    QTest::newRow("unchanged stays derived") << "shop" << true << ""
                                             << "shop";
    QTest::newRow("new name") << "magaza" << true << "magaza"
                              << "magaza";
    // Spaces at both ends are cut and capitals made small before the check, so "  Magaza-2 " is
    // stored as "magaza-2". A space inside, as in the next row, is refused.
    QTest::newRow("case and spaces") << "  Magaza-2 " << true << "magaza-2"
                                     << "magaza-2";
    QTest::newRow("not a label") << "my shop" << false << ""
                                 << "shop";
    QTest::newRow("trailing hyphen") << "shop-" << false << ""
                                     << "shop";
    QTest::newRow("empty") << "" << false << ""
                           << "shop";
    QTest::newRow("another's name") << "blog" << false << ""
                                    << "shop";
}

void TestNamedAddresses::drawer_host_name()
{
    QFETCH(QString, typed);
    QFETCH(bool, saved);
    QFETCH(QString, stored);
    QFETCH(QString, name);

    TempWorkdir work;
    const DeploymentRecord shop = deploy(work, QStringLiteral("Shop"));
    // The second deployment is there to own the name "blog", which the last row tries to take.
    deploy(work, QStringLiteral("Blog"));
    const QString path = record_text(shop, "path");

    QWidget window;
    window.resize(1000, 700);
    ServiceSettingsDialog drawer(shop, &window);
    // Nothing is stored yet, so the field shows the name derived from "Shop".
    QCOMPARE(drawer.host_field->text(), QStringLiteral("shop"));
    QCOMPARE(drawer.host_field->accessibleName(), QStringLiteral("Host name of Shop"));
    drawer.host_field->setText(typed);
    drawer.save();
    // `save()` is called directly and the dialog never runs. Its result becomes `Accepted` only if
    // the save went through; after a refusal it keeps its initial value.
    QCOMPARE(drawer.result() == QDialog::Accepted, saved);
    const Record list = read_registry();
    QCOMPARE(record_text(list[0], host_name::RECORD_KEY), stored);
    // `record_text` gives an empty string for a missing member as well as for an empty one. This
    // check tells the two apart: no empty host name may be left in the record.
    QCOMPARE(list[0].contains(host_name::RECORD_KEY), !stored.isEmpty());
    QCOMPARE(host_name::of(path), name);
    // Whatever was typed for the first deployment, the second keeps its name.
    QCOMPARE(host_name::of(record_text(list[1], "path")), QStringLiteral("blog"));
}

void TestNamedAddresses::card_and_console_show_and_open_the_named_address()
{
    TempWorkdir work;
    const DeploymentRecord shop = deploy(work, QStringLiteral("Shop"));
    const QString path = record_text(shop, "path");
    const QString port = record_text(shop, "port");
    const int router_port = unused_port();
    SettingsManager::get().set_setting(AddressRouter::PORT_SETTING, router_port);

    AddressRouter &router = AddressRouter::get();
    router.follow_services();
    // The spy must exist before `apply_settings()`, or a start signal sent early would be missed
    // and the wait would run out.
    QSignalSpy started(&router, &AddressRouter::started);
    router.apply_settings();
    QVERIFY(started.wait(20000));
    RunnerManager::get().start_service(path);
    // Two things become ready independently: the router's routes and the service's own port. The
    // address is read only when both are.
    QTRY_VERIFY_WITH_TIMEOUT(router.routes_current() && accepts(port.toInt()), 20000);
    const QString address = QStringLiteral("http://shop.localhost:%1").arg(router_port);
    QCOMPARE(router.address_for(path), address);

    ServiceCard card(shop, {}, {});
    auto *where = card.findChild<QLabel *>(QStringLiteral("card_port"));
    QVERIFY(where);
    // The card names both ways in: the service's own port first, then the host name with the
    // router's port.
    QCOMPARE(where->text(),
             QStringLiteral("Port: %1 • Localhost • shop.localhost:%2").arg(port).arg(router_port));
    // Collects the addresses the card asks to open, so the test can compare them.
    UrlCatcher catcher;
    card.open_browser();
    QCOMPARE(catcher.opened, QList<QUrl>{QUrl(address)});

    PageConsole console;
    console.resize(900, 600);
    console.show();
    QVERIFY(QTest::qWaitForWindowExposed(&console));
    console.set_target(path, QStringLiteral("Shop"));
    auto *header = console.findChild<QLabel *>(QStringLiteral("console_address"));
    QVERIFY(header);
    QCOMPARE(header->text(), QStringLiteral("Port %1 • shop.localhost:%2").arg(port).arg(router_port));

    // The router's own console: its output and its port.
    console.set_target(AddressRouter::CONSOLE_PATH, AddressRouter::CONSOLE_NAME);
    QTRY_VERIFY(console.view_text().contains(
        QStringLiteral("System: Router listening on port %1.").arg(router_port)));
    QCOMPARE(header->text(), QStringLiteral("Port %1").arg(router_port));

    // Stopped, the card falls back to the port alone.
    router.stop();
    // A new card is built after the stop, since the text is compared as a card shows it when
    // created. Both label and browser address now use the service's own port.
    ServiceCard plain(shop, {}, {});
    QCOMPARE(plain.findChild<QLabel *>(QStringLiteral("card_port"))->text(),
             QStringLiteral("Port: %1 • Localhost").arg(port));
    // Drops the address caught from the first card, so the list compared below holds this card's
    // address alone.
    catcher.opened.clear();
    plain.open_browser();
    QCOMPARE(catcher.opened, QList<QUrl>{QUrl(QStringLiteral("http://localhost:") + port)});
}

// A card built before the router ran is built again once it runs: the page keeps a card only while
// it would show the same.
void TestNamedAddresses::services_page_shows_the_address_once_the_router_runs()
{
    TempWorkdir work;
    const DeploymentRecord shop = deploy(work, QStringLiteral("Shop"));
    const int router_port = unused_port();
    SettingsManager::get().set_setting(AddressRouter::PORT_SETTING, router_port);
    AddressRouter &router = AddressRouter::get();
    router.sync_with_services();

    PageServices page;
    page.refresh();
    // Finds the text of the card on show. Replaced cards may remain children of the page for a
    // while, so hidden ones are skipped. The page itself is never shown, which is why
    // `isVisibleTo` is asked: `isVisible` would be false for every label.
    const auto where = [&page] {
        const QList<QLabel *> labels = page.findChildren<QLabel *>(QStringLiteral("card_port"));
        QString text;
        for (const QLabel *label : labels) {
            if (label->isVisibleTo(&page)) // the cards that go are hidden first
                text = label->text();
        }
        return text;
    };
    // The state before the router runs. Without this check the test could not show that the text
    // changed afterwards.
    QCOMPARE(where(), QStringLiteral("Port: %1 • Localhost").arg(record_text(shop, "port")));

    QSignalSpy started(&router, &AddressRouter::started);
    router.apply_settings();
    QVERIFY(started.wait(20000));
    page.refresh();
    // The service is never started here: the address depends on the router running, not on the
    // service. The comparison is repeated until it holds, as the new card may take a moment to
    // replace the old one.
    QTRY_COMPARE(where(), QStringLiteral("Port: %1 • Localhost • shop.localhost:%2")
                              .arg(record_text(shop, "port"))
                              .arg(router_port));
}

QTEST_MAIN(TestNamedAddresses)
#include "test_named_addresses.moc"
