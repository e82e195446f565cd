/*
 * Drives a real `MainWindow` through its frame, title bar, tray menu, sidebar, router and
 * accessibility tree, mostly by reading its members directly. Each test builds its own window, but
 * settings, language and running services live in process-wide singletons, so `init()` resets the
 * first two before every test. Navigation starts at the sidebar, which makes the router show a
 * page and build it if it does not exist yet. Changes of window state may arrive late, so the
 * tests wait for the state first and then check what depends on it. The tests count on a platform
 * without a notification area.
 */
#include "core/language_manager.h"
#include "ui/main_window.h"
#include "ui/page.h"
#include "ui/page_router.h"
#include "ui/routes.h"
#include "ui/views/console/page_console.h"
#include "ui/views/services/page_services.h"
#include "core/runner_manager.h"
#include "support/quit_probe.h"
#include "support/service_fixture.h"
#include "support/ui/window_states.h"
#include "core/settings_manager.h"
#include "ui/widgets/title_bar.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/modern_icon.h"
#include "ui/widgets/nav_button.h"
#include "ui/widgets/sidebar.h"
#include "ui/widgets/window_button.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A page that counts its translation passes.
class RecordingPage : public Page {
    Q_OBJECT
public:
    // Starts at zero, so a test can tell one translation pass from none or from two.
    int retranslations = 0;
    void retranslate_ui() override { ++retranslations; }
};

// Reads the menu anew on each call, so it also sees a menu that has replaced an earlier one.
// Without a tray icon or a menu the list is empty, and a comparison fails instead of crashing.
QStringList menu_texts(const QSystemTrayIcon *tray)
{
    QStringList texts;
    if (tray && tray->contextMenu())
        for (const QAction *action : tray->contextMenu()->actions())
            texts << action->text();
    return texts;
}

} // namespace

// The slots can read members such as `tray`, `_dragging` and `outer_layout` directly. Renaming one
// of them in the window breaks these tests at compile time.
class TestMainWindow : public QObject {
    Q_OBJECT

    // Shown again as it was before; other activations of the icon leave the window as it is.
    static void check_restored(MainWindow &window, bool maximised)
    {
        // A failed check inside this helper returns from the helper only, not from the test that
        // called it. The callers therefore make it their last statement.
        QTRY_VERIFY(!window.isMinimized());
        QVERIFY(window.isVisible());
        QCOMPARE(window.isMaximized(), maximised);
        // The second half minimises the window again and sends the activation of a right click,
        // which opens the menu. Restoring on every activation reason would fail here.
        window.showMinimized();
        window.on_tray(QSystemTrayIcon::Context);
        QVERIFY(window.isMinimized());
    }

private slots:
    // Qt Test calls this before each test and each data row. Settings written by one row, such as
    // minimise to tray, are gone before the next, and the labels start in Turkish, as several
    // tests expect.
    void init()
    {
        SettingsManager::get().clear();
        LanguageManager::get().load_language(QStringLiteral("tr"));
    }

    void builds_frame_title_bar_and_sidebar()
    {
        MainWindow window;
        QCOMPARE(window.windowTitle(), QStringLiteral("Halvex"));
        // The size includes the margin around the frame: with 10 pixels on each side, a window of
        // 1280 by 800 leaves 1260 by 780 for the content.
        QCOMPARE(window.size(), QSize(1280, 800));
        QCOMPARE(window.minimumSize(), QSize(1100, 750));
        QVERIFY(window.windowFlags() & Qt::FramelessWindowHint);
        // The rounded corners depend on this: the container paints a frame with a 16 pixel radius,
        // and without a translucent window the area outside the curve would be filled.
        QVERIFY(window.testAttribute(Qt::WA_TranslucentBackground));
        QCOMPARE(window.outer_layout->contentsMargins(), QMargins(10, 10, 10, 10));
        QVERIFY(window.container->styleSheet().contains(QStringLiteral("border-radius: 16px")));
        QCOMPARE(window.title_bar->height(), 40);
        QVERIFY(window.title_bar->findChild<QWidget *>(QStringLiteral("title_logo")));
        QCOMPARE(window.title_bar->btn_close->corner_radius, 12);
        QVERIFY(window.sidebar->buttons.value(QStringLiteral("home"))->isChecked());
        QCOMPARE(window.sidebar->buttons.value(QStringLiteral("home"))->lbl->text(),
                 QStringLiteral("Ana Sayfa"));
        // The order counts too: showing the window comes before leaving the program.
        QCOMPARE(menu_texts(window.tray), (QStringList{QStringLiteral("Göster"), QStringLiteral("Çıkış")}));
    }

    // Goes through the title bar's own toggle twice and expects the second call to undo everything
    // the first one changed: margin, frame radius, icon and the corner of the close button.
    void maximise_and_restore()
    {
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        WindowButton *close = window.title_bar->btn_close;
        WindowButton *max = window.title_bar->btn_max;

        window.title_bar->maximize_restore();
        // The window system may apply the new state later, so the test waits for it. The checks
        // that follow do not wait: the look must already have changed when the state has.
        QTRY_VERIFY(window.isMaximized());
        // A maximised window reaches the screen edges, so the margin and both radii drop to zero.
        // Otherwise a see-through border would remain around it.
        QCOMPARE(window.outer_layout->contentsMargins(), QMargins(0, 0, 0, 0));
        QVERIFY(window.container->styleSheet().contains(QStringLiteral("border-radius: 0px")));
        QCOMPARE(max->icon->path_d, Icons::RESTORE);
        QCOMPARE(close->corner_radius, 0);
        // Produces the hover style without a pointer. It is built from the current
        // `corner_radius`, so it shows whether the new radius reaches the style sheet.
        close->apply_hover();
        QVERIFY(!close->styleSheet().contains(QStringLiteral("border-top-right-radius")));

        window.title_bar->maximize_restore();
        QTRY_VERIFY(!window.isMaximized());
        QCOMPARE(window.outer_layout->contentsMargins(), QMargins(10, 10, 10, 10));
        QVERIFY(window.container->styleSheet().contains(QStringLiteral("border-radius: 16px")));
        QCOMPARE(max->icon->path_d, Icons::MAX);
        QCOMPARE(close->corner_radius, 12);
        close->apply_hover();
        QVERIFY(close->styleSheet().contains(QStringLiteral("border-top-right-radius: 12px")));
        QVERIFY(close->styleSheet().contains(QStringLiteral("#e11d48")));
    }

    // Here the pointer already rests on the button when the state changes. No new enter event can
    // be counted on, so the window has to renew the hover style itself.
    void hovered_close_button_follows_the_window_state()
    {
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        WindowButton *close = window.title_bar->btn_close;
        QTest::mouseMove(close);
        QTRY_VERIFY(close->underMouse());
        QTRY_VERIFY(close->styleSheet().contains(QStringLiteral("border-top-right-radius: 12px")));
        // Maximises the window directly rather than through the title bar, so the button must
        // follow the window's state and not just its own click.
        window.showMaximized();
        QTRY_VERIFY(window.isMaximized());
        QTRY_VERIFY(!close->styleSheet().contains(QStringLiteral("border-top-right-radius")));
        // The button keeps its hover colour; only the rounded corner goes away.
        QVERIFY(close->styleSheet().contains(QStringLiteral("#e11d48")));
    }

    // Without a notification area every close quits, whether services run or not.
    void close_without_notification_area_quits_data()
    {
        QTest::addColumn<bool>("service_running");
        QTest::addColumn<bool>("minimize_to_tray");
        QTest::newRow("service running") << true << false;
        QTest::newRow("minimise to tray on") << false << true;
        QTest::newRow("neither") << false << false;
    }

    void close_without_notification_area_quits()
    {
        QFETCH(bool, service_running);
        QFETCH(bool, minimize_to_tray);
        // Checks the precondition: with a notification area present, closing might follow other
        // rules and the rows would prove nothing.
        QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable()); // the offscreen platform has none
        // Declared before the window, so it is destroyed after it and the service's files last as
        // long as the window does.
        ServiceFixture service;
        QVERIFY(service.is_valid());
        if (service_running) {
            RunnerManager::get().start_service(service.path());
            // Starting a service takes a moment. Closing earlier would test the case without a
            // running service under the wrong row name.
            QTRY_VERIFY(RunnerManager::get().has_active_services());
        }
        SettingsManager::get().set_minimize_to_tray(minimize_to_tray);
        MainWindow window;
        window.show();
        QVERIFY(!window.tray_visible());
        // The close has to happen inside the callback, because only a quit caused while it runs
        // counts for this check.
        QVERIFY(quits_during([&] { window.close(); }));
        QVERIFY(!window.isVisible());
    }

    void language_change_rebuilds_tray_menu_and_labels()
    {
        MainWindow window;
        // The user label is not a translated text, so a translation pass must leave it as it is.
        // Its text is kept here for the comparison below.
        const QString user_text = window.sidebar->user_label->text();
        // Only the address is compared later. The old menu may have been deleted by then, so the
        // pointer must not be followed.
        QMenu *before = window.tray->contextMenu();
        // No call to `retranslate_ui()` follows: the window has to react to `set_language` on its
        // own.
        LanguageManager::get().set_language(QStringLiteral("en"));
        QCOMPARE(menu_texts(window.tray), (QStringList{QStringLiteral("Show"), QStringLiteral("Exit")}));
        QVERIFY(window.tray->contextMenu() != before);
        QCOMPARE(window.sidebar->buttons.value(QStringLiteral("library"))->lbl->text(),
                 QStringLiteral("Library"));
        QCOMPARE(window.sidebar->buttons.value(QStringLiteral("settings"))->lbl->text(),
                 QStringLiteral("Settings"));
        QCOMPARE(window.sidebar->user_label->text(), user_text);
        LanguageManager::get().set_language(QStringLiteral("tr"));
        QCOMPARE(menu_texts(window.tray), (QStringList{QStringLiteral("Göster"), QStringLiteral("Çıkış")}));
    }

    void tray_click_restores_a_minimised_window_data()
    {
        QTest::addColumn<bool>("maximised");
        QTest::newRow("click on the icon") << false;
        QTest::newRow("click, maximised before") << true;
    }

    void tray_click_restores_a_minimised_window()
    {
        QFETCH(bool, maximised);
        MainWindow window;
        // The second argument maximises the window first; the third chooses between hiding it and
        // minimising it. Here it is minimised in both rows.
        QVERIFY(show_then_put_away(window, maximised, false));
        window.on_tray(QSystemTrayIcon::Trigger);
        check_restored(window, maximised);
    }

    // Both rows start from a window of normal size, so only the way it was put away differs.
    void show_entry_restores_the_window_data()
    {
        QTest::addColumn<bool>("hidden"); // in the notification area rather than minimised
        QTest::newRow("show entry") << false;
        QTest::newRow("show entry, hidden") << true;
    }

    void show_entry_restores_the_window()
    {
        QFETCH(bool, hidden);
        MainWindow window;
        QVERIFY(show_then_put_away(window, false, hidden));
        // The action is found by object name, which stays the same in every language, unlike its
        // text. It has to be a child of the menu to be found.
        QAction *show_action = window.tray->contextMenu()->findChild<QAction *>(QStringLiteral("tray_show"));
        QVERIFY(show_action);
        show_action->trigger();
        check_restored(window, false);
    }

    void tray_exit_entry_quits()
    {
        MainWindow window;
        QAction *exit_action = window.tray->contextMenu()->findChild<QAction *>(QStringLiteral("tray_exit"));
        QVERIFY(exit_action);
        // The window was not shown before, so the quit must come from the entry itself and not
        // from closing the last visible window.
        QVERIFY(quits_during([&] { exit_action->trigger(); }));
    }

    void title_bar_press_drags_the_window()
    {
        MainWindow window;
        window.move(100, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Read back after the window is exposed instead of assuming (100, 100), since the platform
        // may place the window elsewhere.
        const QPoint start = window.pos();
        auto *title = window.title_bar->findChild<QLabel *>(QStringLiteral("title_label"));
        QVERIFY(title);
        const QPoint local(5, 5);
        const QPoint global = title->mapToGlobal(local);
        // The events are made by hand to control the global position. They go to the label inside
        // the title bar, so the press has to reach the window from a child widget.
        QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(title, &press);
        QVERIFY(window._dragging);
        const QPoint moved_global = global + QPoint(40, 25);
        // While the window is dragged, a move event names no button of its own and lists the left
        // one as held. The drag depends on the global position: from the start point it moves by
        // (40, 25), and so must the window.
        QMouseEvent move(QEvent::MouseMove, title->mapFromGlobal(moved_global), moved_global, Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(title, &move);
        QTRY_COMPARE(window.pos(), start + QPoint(40, 25));
        QMouseEvent release(QEvent::MouseButtonRelease, title->mapFromGlobal(moved_global), moved_global,
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(title, &release);
        // The release must end the drag, or later pointer moves would go on shifting the window.
        QVERIFY(!window._dragging);

        // A press on a window button or in the body starts no drag.
        QTest::mousePress(window.title_bar->btn_min, Qt::LeftButton);
        QVERIFY(!window._dragging);
        // Ends the first press before the next one is sent, so the check on the body starts with
        // no button held.
        QTest::mouseRelease(window.title_bar->btn_min, Qt::LeftButton);
        QTest::mousePress(window.router, Qt::LeftButton);
        QVERIFY(!window._dragging);
    }

    void open_console_shows_console_and_keeps_sidebar_mark()
    {
        MainWindow window;
        window.sidebar->set_active(QStringLiteral("services"));
        QCOMPARE(window.router->current_key, QStringLiteral("services"));
        // The router and the window's accessors must hand out the same objects, or a target set
        // through `page_console()` would land on a page that is never shown.
        QCOMPARE(window.router->page(QStringLiteral("services")), window.page_services());
        QCOMPARE(window.router->page(QStringLiteral("console")), window.page_console());

        // The services page's request reaches the console page with the path and the name.
        emit window.page_services()->console_requested(QStringLiteral("/srv/Uygulama <b>1</b>"),
                                                       QStringLiteral("Blog"));
        // The path holds a space and markup on purpose: it has to arrive unchanged as the target,
        // while the title shows the name passed beside it.
        QCOMPARE(window.router->current_key, QStringLiteral("console"));
        QCOMPARE(window.page_console()->target(),
                 std::optional<QString>(QStringLiteral("/srv/Uygulama <b>1</b>")));
        QCOMPARE(window.page_console()->lbl_title->text(), QStringLiteral("Blog"));
        // The console has no sidebar entry of its own, so the mark stays on the page it was opened
        // from.
        QVERIFY(window.sidebar->buttons.value(QStringLiteral("services"))->isChecked());
        QVERIFY(!window.sidebar->buttons.value(QStringLiteral("home"))->isChecked());

        // A second call while the console is showing must replace both target and title.
        window.open_console(QStringLiteral("/srv/other"), QStringLiteral("Other"));
        QCOMPARE(window.page_console()->target(), std::optional<QString>(QStringLiteral("/srv/other")));
        QCOMPARE(window.page_console()->lbl_title->text(), QStringLiteral("Other"));

        // The console's back button returns to the services page.
        QTest::mouseClick(window.page_console()->btn_back, Qt::LeftButton);
        QCOMPARE(window.router->current_key, QStringLiteral("services"));

        // Every registered page takes part in the translation pass.
        auto *extra = new RecordingPage;
        window.register_page(QStringLiteral("extra"), extra);
        window.retranslate_ui();
        // Exactly one: adding the page must not translate it, and the window's pass must visit it
        // once.
        QCOMPARE(extra->retranslations, 1);
    }

    // The window opens on the dashboard and builds nothing else; a page is built on its first visit, in
    // the language chosen by then, and kept for the next one.
    void pages_are_built_on_their_first_visit()
    {
        LanguageManager::get().load_language(QStringLiteral("tr"));
        MainWindow window;
        // Reads the router's map directly, because asking through `page()` would build the page
        // and spoil the check.
        QCOMPARE(window.router->pages.keys(), QList<QString>{routes::home});
        // The language changes while the library page does not exist yet. A page built with the
        // language of the window's start would show the Turkish title below.
        LanguageManager::get().set_language(QStringLiteral("en"));
        window.sidebar->set_active(routes::library);
        QWidget *library = window.router->pages.value(routes::library);
        QVERIFY(library);
        QCOMPARE(window.router->current_key, routes::library);
        const auto *title = library->findChild<QLabel *>(QStringLiteral("library_title"));
        QVERIFY(title);
        QCOMPARE(title->text(), i18n::tr(QStringLiteral("library.title")));
        QCOMPARE(title->text(), QStringLiteral("Library"));
        window.sidebar->set_active(routes::home);
        window.sidebar->set_active(routes::library);
        // The same pointer after leaving and coming back means the page was kept rather than built
        // again.
        QCOMPARE(window.router->pages.value(routes::library), library);
        QCOMPARE(window.router->pages.size(), 2);
        LanguageManager::get().set_language(QStringLiteral("tr"));
    }

    // Building the window builds each page once: nothing the pages built in their constructors is
    // thrown away by a translation pass in the language they were built in.
    void builds_each_page_once()
    {
        // Installed on the application, this filter sees the events of every object in the main
        // thread. `ChildAdded` arrives whenever an object gets a parent, and the `QPointer` kept
        // for it turns null once that object is destroyed.
        struct Watcher : QObject {
            QList<QPointer<QObject>> built; // every object added to a page or to one of its descendants
            bool eventFilter(QObject *receiver, QEvent *event) override
            {
                if (event->type() == QEvent::ChildAdded) {
                    // Climbs from the new parent upwards, beginning with that parent itself, and
                    // records the child if a `Page` is on the way. A label in a card on the
                    // services page counts; one in the title bar does not.
                    for (QObject *up = receiver; up; up = up->parent()) {
                        if (qobject_cast<Page *>(up)) {
                            built << static_cast<QChildEvent *>(event)->child();
                            break;
                        }
                    }
                }
                // Returning false lets every event go on to its receiver, so watching does not
                // change how the pages are built.
                return false;
            }
        } watcher;
        qApp->installEventFilter(&watcher);
        MainWindow window;
        // The window has built only the dashboard so far. Asking the router for each route builds
        // the rest while the filter is still listening.
        for (const routes::NavEntry &entry : routes::nav_entries())
            QVERIFY(window.router->page(entry.route));
        QVERIFY(window.router->page(routes::console));
        qApp->removeEventFilter(&watcher);
        // Objects given up with `deleteLater()` live on until their deferred delete is handled.
        // Without this step they would still count as alive and the test would miss them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Makes sure the filter recorded something: with an empty list, the count of lost objects
        // below would be zero whatever the pages did.
        QVERIFY2(watcher.built.size() > 100, qPrintable(QString::number(watcher.built.size())));
        const auto gone = std::count_if(watcher.built.cbegin(), watcher.built.cend(),
                                        [](const QPointer<QObject> &object) { return object.isNull(); });
        QVERIFY2(gone == 0, qPrintable(QStringLiteral("%1 of %2 objects built and thrown away")
                                           .arg(gone)
                                           .arg(watcher.built.size())));
        // The pages show what a translation pass would have given them: the services page its cards.
        QVERIFY(window.page_services()->findChild<QLabel *>(QStringLiteral("services_empty")));
    }

    // Screen readers and UI automation find controls by name: no button of the window is nameless,
    // the window buttons say what they do in the interface language, and a sidebar entry can be
    // pressed through its accessible action.
    void every_button_has_an_accessible_name()
    {
        LanguageManager::get().load_language(QStringLiteral("en"));
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QStringList nameless;
        // The accessibility tree is walked with a list used as a stack: take the last node, check
        // it, add its children. Qt owns the interfaces, so they are not deleted here.
        QList<QAccessibleInterface *> pending{QAccessible::queryAccessibleInterface(&window)};
        int buttons = 0;
        while (!pending.isEmpty()) {
            QAccessibleInterface *node = pending.takeLast();
            if (!node)
                continue;
            // Qt gives checkable push buttons (the sidebar entries) the check box role.
            if (node->role() == QAccessible::Button || node->role() == QAccessible::CheckBox) {
                ++buttons;
                // A name made of spaces counts as missing, since a screen reader would have
                // nothing to say.
                if (node->text(QAccessible::Name).trimmed().isEmpty())
                    nameless << node->object()->objectName();
            }
            for (int i = 0; i < node->childCount(); ++i)
                pending << node->child(i);
        }
        QVERIFY2(nameless.isEmpty(), qPrintable(nameless.join(QLatin1Char(' '))));
        // The least number expected also shows that the walk reached the controls; an empty tree
        // would have no nameless button either.
        QVERIFY(buttons >= 8); // five sidebar entries and three window buttons

        QCOMPARE(window.title_bar->btn_min->accessibleName(), QStringLiteral("Minimise"));
        QCOMPARE(window.title_bar->btn_max->accessibleName(), QStringLiteral("Maximise"));
        QCOMPARE(window.title_bar->btn_close->accessibleName(), QStringLiteral("Close"));
        // Tells the title bar of a maximised window without maximising one. The button's name must
        // follow the action it now offers, so "Maximise" becomes "Restore".
        window.title_bar->update_state(true);
        QCOMPARE(window.title_bar->btn_max->accessibleName(), QStringLiteral("Restore"));

        NavButton *library = window.sidebar->buttons.value(QStringLiteral("library"));
        QAccessibleInterface *entry = QAccessible::queryAccessibleInterface(library);
        QVERIFY(entry);
        QCOMPARE(entry->text(QAccessible::Name), QStringLiteral("Library"));
        // The spy is set up before the action, so it counts what the action alone causes.
        QSignalSpy chosen(window.sidebar, &Sidebar::nav_clicked);
        QAccessibleActionInterface *actions = entry->actionInterface();
        QVERIFY(actions);
        QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
        // Pressing through the accessible interface must have the effect of a click: the signal is
        // sent once with the route key, not the translated label, and the entry becomes checked.
        actions->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(chosen.count(), 1);
        QCOMPARE(chosen.first().first().toString(), QStringLiteral("library"));
        QVERIFY(library->isChecked());

        // A language change renames the entries.
        LanguageManager::get().load_language(QStringLiteral("tr"));
        // The pass is started by hand here, so this checks that `retranslate_ui()` renews
        // accessible names along with visible texts.
        window.retranslate_ui();
        QCOMPARE(library->accessibleName(), QStringLiteral("Kütüphane"));
        QCOMPARE(window.title_bar->btn_close->accessibleName(), QStringLiteral("Kapat"));
    }
};

// Unlike the guiless variant this creates a `QApplication`, which widgets need.
QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
