/*
 * Checks the sidebar's navigation entries and user block, and the router that shows one registered
 * page at a time. The two are tested apart: a Sidebar is read back through its nav_clicked signal
 * and button states, while PageRouter is driven by direct navigate calls. The cases share the
 * SettingsManager and LanguageManager singletons, which are set anew before each of them, so a
 * stored user has to be saved before the Sidebar under test is built.
 */
#include "ui/page_router.h"
#include "core/settings_manager.h"
#include "core/language_manager.h"
#include "ui/theme.h"
#include "ui/widgets/modern_icon.h"
#include "ui/widgets/nav_button.h"
#include "ui/widgets/sidebar.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

class TestSidebarRouter : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and each data row, so a user saved by one row
    // does not reach the next. Turkish is loaded because the store label is compared with its
    // Turkish text.
    void init()
    {
        SettingsManager::get().clear();
        LanguageManager::get().load_language(QStringLiteral("tr"));
    }

    void navigation_table_in_order()
    {
        Sidebar sidebar;
        QStringList routes;
        for (const auto &item : sidebar.nav_items)
            routes << item.route;
        QCOMPARE(routes, (QStringList{"home", "library", "store", "services", "settings"}));
        QCOMPARE(sidebar.width(), 280);
        QCOMPARE(sidebar.buttons.value(QStringLiteral("store"))->lbl->text(), QStringLiteral("Mağaza"));
    }

    void click_keeps_exactly_one_entry_active()
    {
        Sidebar sidebar;
        QSignalSpy clicked(&sidebar, &Sidebar::nav_clicked);
        // The second click lands on an entry that is already active. It has to signal again, hence
        // the count of 2, and must leave the button checked, where a plain checkable button would
        // toggle off.
        QTest::mouseClick(sidebar.buttons.value(QStringLiteral("library")), Qt::LeftButton);
        QTest::mouseClick(sidebar.buttons.value(QStringLiteral("library")), Qt::LeftButton);
        QCOMPARE(clicked.count(), 2);
        QCOMPARE(clicked.at(1).at(0).toString(), QStringLiteral("library"));
        int checked = 0;
        for (NavButton *button : std::as_const(sidebar.buttons))
            checked += button->isChecked() ? 1 : 0;
        QCOMPARE(checked, 1);
        NavButton *library = sidebar.buttons.value(QStringLiteral("library"));
        QVERIFY(library->isChecked());
        QCOMPARE(library->icon_widget->color, Theme::ACCENT);
        QCOMPARE(sidebar.buttons.value(QStringLiteral("home"))->icon_widget->color, Theme::TEXT_MUTED);
        QVERIFY(library->lbl->styleSheet().contains(QStringLiteral("font-weight: 600")));
    }

    // A route without a button, here console, leaves the earlier entry highlighted instead of
    // clearing the selection, and no nav_clicked goes out for it.
    void set_active_without_entry_does_nothing()
    {
        Sidebar sidebar;
        sidebar.set_active(QStringLiteral("home"));
        QSignalSpy clicked(&sidebar, &Sidebar::nav_clicked);
        sidebar.set_active(QStringLiteral("console"));
        QCOMPARE(clicked.count(), 0);
        QVERIFY(sidebar.buttons.value(QStringLiteral("home"))->isChecked());
    }

    void user_block_shows_plain_text_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("letter");
        QTest::newRow("name") << "Şule Kaya"
                              << "Operator"
                              << "Ş";
        QTest::newRow("empty name") << ""
                                    << "Viewer"
                                    << "";
        QTest::newRow("markup") << "<b>Bold</b>"
                                << "<i>role</i>"
                                << "<";
        // The emoji lies outside the 16-bit range, so QString holds it as two code units; taking a
        // single unit for the avatar would leave half a character.
        QTest::newRow("emoji first") << "\U0001F600 Kim"
                                     << "Admin"
                                     << "\U0001F600";
    }

    void user_block_shows_plain_text()
    {
        QFETCH(QString, user);
        QFETCH(QString, role);
        QFETCH(QString, letter);
        SettingsManager::get().save_auth(user, role, QStringLiteral("token"));
        Sidebar sidebar;
        QCOMPARE(sidebar.avatar_label->text(), letter);
        QCOMPARE(sidebar.user_label->text(), user + QLatin1Char('\n') + role);
        QCOMPARE(sidebar.user_label->textFormat(), Qt::PlainText);
        QCOMPARE(sidebar.avatar_label->textFormat(), Qt::PlainText);
    }

    void router_ignores_unknown_and_current_keys()
    {
        PageRouter router;
        router.resize(800, 600);
        // Registering makes the router the parent of a page, so these raw pointers are freed with
        // the router.
        auto *home = new QWidget;
        auto *store = new QWidget;
        router.register_page(QStringLiteral("home"), home);
        router.register_page(QStringLiteral("store"), store);
        router.show();
        QVERIFY(home->isHidden() && store->isHidden());
        QCOMPARE(home->parentWidget(), &router);

        router.navigate(QStringLiteral("home"));
        QCOMPARE(router.current_key, QStringLiteral("home"));
        QVERIFY(home->isVisible());
        QCOMPARE(home->geometry(), QRect(0, 0, 800, 600));

        router.navigate(QStringLiteral("nowhere"));
        router.navigate(QStringLiteral("home"));
        QCOMPARE(router.current_key, QStringLiteral("home"));
        QVERIFY(home->isVisible());

        router.navigate(QStringLiteral("store"));
        QVERIFY(store->isVisible());
        QVERIFY(home->isHidden());
    }

    void router_resizes_hidden_pages()
    {
        PageRouter router;
        router.resize(800, 600);
        auto *home = new QWidget;
        auto *library = new QWidget;
        router.register_page(QStringLiteral("home"), home);
        router.register_page(QStringLiteral("library"), library);
        router.show();
        router.navigate(QStringLiteral("home"));
        router.resize(1000, 700);
        // The library page was never navigated to and is hidden, yet it must have the new size at
        // once, with no turn of the event loop in between.
        QCOMPARE(library->size(), QSize(1000, 700));
        QCOMPARE(home->size(), QSize(1000, 700));
    }

    void register_replaces_an_entry()
    {
        PageRouter router;
        // QPointer turns null when its widget is destroyed, which is how the test sees the
        // deletion; the retrying check below runs the event loop that a deferred deletion waits
        // for.
        QPointer<QWidget> first = new QWidget;
        auto *second = new QWidget;
        router.register_page(QStringLiteral("home"), first);
        router.register_page(QStringLiteral("home"), second);
        QCOMPARE(router.pages.value(QStringLiteral("home")), second);
        QCOMPARE(router.pages.size(), 1);
        QTRY_VERIFY(first.isNull()); // the replaced page is scheduled for deletion
    }
};

QTEST_MAIN(TestSidebarRouter)
#include "test_sidebar_router.moc"
