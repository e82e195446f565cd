/*
 * Asks Qt's accessibility layer about live widgets and reports what is missing as text. faults_in
 * walks one widget tree and returns its faults, and check turns them into a test failure; the
 * tests bring up pages, dialogs and wizard steps in turn and hand them over. initTestCase must run
 * first, since the service settings dialog opens on the first deployment it made. One more test
 * follows rows of choice buttons, comparing what is reported as checked before and after clicks.
 */
#include "core/deployment_injector.h"
#include "core/language_manager.h"
#include "core/records.h"
#include "core/settings_manager.h"
#include "support/files.h"
#include "support/temp_workdir.h"
#include "ui/dialogs/deploy_dialog.h"
#include "ui/dialogs/modern_confirm_dialog.h"
#include "ui/dialogs/modern_dialog.h"
#include "ui/dialogs/service_settings_dialog.h"
#include "ui/main_window.h"
#include "ui/page_router.h"
#include "ui/routes.h"
#include "ui/views/library/page_library.h"
#include "ui/views/store/category_filter.h"
#include "ui/views/store/page_store.h"
#include "ui/views/wizard/sliding_stacked_widget.h"
#include "ui/views/wizard/wizard.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

#include <functional>
#include <memory>

// What a screen reader finds in every page of the main window and in every dialog, in both
// interface languages: each control that takes the keyboard focus and each button has a name (a
// translated one, not a key), and each button that can be checked says whether it is.

namespace {

// Whether `node` is something a user presses or checks.
bool button_role(QAccessible::Role role)
{
    return role == QAccessible::Button || role == QAccessible::CheckBox || role == QAccessible::RadioButton ||
           role == QAccessible::ButtonMenu || role == QAccessible::ButtonDropDown;
}

// Gives a label such as `QPushButton#save`; nothing follows the `#` when the widget has no object
// name.
QString describe(const QWidget *widget)
{
    return QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char('#') + widget->objectName();
}

// The faults below `root` (its own window only: popups are windows of their own).
QStringList faults_in(QWidget *root)
{
    QStringList faults;
    // findChildren goes down the whole tree but leaves out the root, which is a control to examine
    // too.
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    widgets.prepend(root);
    for (QWidget *widget : std::as_const(widgets)) {
        // A scroll area takes the focus to scroll with the keys: it is named after what it holds.
        if (widget->window() != root->window())
            continue;
        QAccessibleInterface *node = QAccessible::queryAccessibleInterface(widget);
        if (!node)
            continue;
        // The tab bit is also part of StrongFocus and WheelFocus, so those count as well;
        // ClickFocus and NoFocus do not.
        const bool focusable = widget->focusPolicy() & Qt::TabFocus;
        const auto *button = qobject_cast<QAbstractButton *>(widget);
        // The role catches widgets that act as buttons without deriving from QAbstractButton.
        if (focusable || button || button_role(node->role())) {
            // Trimmed, so that a name made of blanks counts as missing.
            const QString name = node->text(QAccessible::Name).trimmed();
            // A raw key is not empty and would pass the first test, so the prefix is looked for
            // separately.
            if (name.isEmpty())
                faults << QStringLiteral("no name: ") + describe(widget);
            else if (name.startsWith(QLatin1String("a11y.")))
                faults << QStringLiteral("untranslated name ") + name + QStringLiteral(": ") +
                              describe(widget);
        }
        if (button && button->isCheckable()) {
            const QAccessible::State state = node->state();
            // An unchecked button must still report that it can be checked; comparing the checked
            // state alone would let it through.
            if (!state.checkable || bool(state.checked) != button->isChecked())
                faults << QStringLiteral("checked state not reported: ") + describe(widget);
        }
    }
    return faults;
}

} // namespace

// The tests share the process-wide language and settings, so what one sets is still there for the
// next. That is why each test loads its language before it makes any widget.
class TestAccessibility : public QObject {
    Q_OBJECT

    std::unique_ptr<TempWorkdir> _work;
    QString _deployment;

    // On failure QVERIFY2 returns from this function only. A loop that calls it goes on to the
    // next page, and the test is still marked as failed.
    void check(QWidget *root, const QString &where)
    {
        const QStringList faults = faults_in(root);
        QVERIFY2(faults.isEmpty(),
                 qPrintable(where + QStringLiteral(": ") + faults.join(QStringLiteral("; "))));
    }

private slots:
    void initTestCase()
    {
        _work = std::make_unique<TempWorkdir>();
        QVERIFY(_work->is_valid());
        // An installed app (library cards and the advertisement card) and a deployment of it (a
        // service card).
        QVERIFY(write_file(_work->systems_root() + QStringLiteral("/notes/index.php")));
        _deployment = _work->path(QStringLiteral("notes-site"));
        DeploymentInjector::deploy(QStringLiteral("notes"), _deployment, QStringLiteral("PHP Native"),
                                   QStringLiteral("8137"), QStringLiteral("A=1"));
        SettingsManager::get().set_setup_completed(true);
    }

    void languages_data()
    {
        QTest::addColumn<QString>("code");
        QTest::newRow("en") << QStringLiteral("en");
        QTest::newRow("tr") << QStringLiteral("tr");
    }

    // Qt Test pairs a test with the slot of the same name plus `_data`, so the shared rows need
    // this forwarding slot.
    void every_page_of_the_main_window_data() { languages_data(); }

    void every_page_of_the_main_window()
    {
        QFETCH(QString, code);
        // Loaded before the window is built, so that texts set during construction are in this
        // language already.
        LanguageManager::get().load_language(code);
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QStringList routes{routes::home,  routes::services, routes::library,
                                 routes::store, routes::console,  routes::settings};
        for (const QString &route : routes) {
            window.router->navigate(route);
            // value() gives null for a route the router does not have, which the next line reports
            // by name.
            QWidget *page = window.router->pages.value(route);
            QVERIFY2(page, qPrintable(route));
            // Keeps the event loop running until the page shows, as navigation need not finish
            // within the call.
            QTRY_VERIFY(page->isVisible());
            check(page, route);
        }
        // Guards the list above: a seventh page in the router would make the sizes differ instead
        // of going unexamined.
        QCOMPARE(window.router->pages.size(), routes.size());
        // Takes in the widgets outside the pages. Hidden widgets are walked too, since visibility
        // plays no part in the search.
        check(&window, QStringLiteral("main window"));
    }

    void every_dialog_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("dialog");
        // Six dialogs in two languages give twelve rows, named like "deploy, en".
        for (const char *code : {"en", "tr"}) {
            for (const char *dialog :
                 {"deploy", "service settings", "alert", "question", "confirmation", "wizard"})
                QTest::addRow("%s, %s", dialog, code)
                    << QString::fromLatin1(code) << QString::fromLatin1(dialog);
        }
    }

    void every_dialog()
    {
        QFETCH(QString, code);
        QFETCH(QString, dialog);
        LanguageManager::get().load_language(code);
        // Declared before `shown` and so destroyed after it. The other way round, the parent would
        // delete its child dialog first and the unique_ptr would delete it again.
        QWidget parent;
        std::unique_ptr<QWidget> shown;
        // A name without a branch of its own falls through to the wizard, so a new row in the data
        // needs a branch here as well.
        if (dialog == QLatin1String("deploy"))
            shown = std::make_unique<DeployDialog>(&parent);
        else if (dialog == QLatin1String("service settings"))
            shown = std::make_unique<ServiceSettingsDialog>(DeploymentInjector::get_deployments().first(),
                                                            &parent);
        else if (dialog == QLatin1String("alert"))
            shown = std::make_unique<ModernDialog>(QStringLiteral("T"), QStringLiteral("M"),
                                                   QStringLiteral("info"), false, &parent);
        else if (dialog == QLatin1String("question"))
            shown = std::make_unique<ModernDialog>(QStringLiteral("T"), QStringLiteral("M"),
                                                   QStringLiteral("warning"), true, &parent);
        else if (dialog == QLatin1String("confirmation"))
            shown = std::make_unique<ModernConfirmDialog>(&parent);
        else
            shown = std::make_unique<Wizard>();
        shown->show();
        QVERIFY(QTest::qWaitForWindowExposed(shown.get()));
        check(shown.get(), dialog);
    }

    // Rows of buttons of which one is in force: each button is checkable, and the one in force, and only
    // it, is reported checked, also after another one is chosen.
    void choice_in_force_is_reported_data()
    {
        QTest::addColumn<QString>("row");
        QTest::newRow("library categories") << QStringLiteral("library categories");
        QTest::newRow("library view mode") << QStringLiteral("library view mode");
        QTest::newRow("store categories") << QStringLiteral("store categories");
        QTest::newRow("wizard languages") << QStringLiteral("wizard languages");
    }

    void choice_in_force_is_reported()
    {
        QFETCH(QString, row);
        LanguageManager::get().load_language(QStringLiteral("en"));
        // Each row is expected to start with index 0 checked. For the wizard that is the Turkish
        // card, in line with the language saved here, while the texts are loaded in English.
        SettingsManager::get().set_setting(QStringLiteral("language"), QStringLiteral("tr"));
        std::unique_ptr<QWidget> owner;
        // A function rather than a list: the buttons are fetched anew at every look, so none is
        // held over from before a click.
        std::function<QList<QPushButton *>()> buttons;
        if (row.startsWith(QLatin1String("library"))) {
            auto *page = new PageLibrary();
            // The owner deletes the page when the test ends; the plain pointer only serves the
            // lambdas.
            owner.reset(page);
            if (row == QLatin1String("library categories"))
                buttons = [page] { return page->cat_group; };
            else
                buttons = [page] { return QList<QPushButton *>{page->btn_grid, page->btn_list}; };
        } else if (row == QLatin1String("store categories")) {
            auto *page = new PageStore();
            owner.reset(page);
            buttons = [page] { return page->filter->findChildren<QPushButton *>(); };
        } else {
            auto *wizard = new Wizard();
            owner.reset(wizard);
            buttons = [wizard] {
                return QList<QPushButton *>{wizard->findChild<QPushButton *>(QStringLiteral("LangCard_tr")),
                                            wizard->findChild<QPushButton *>(QStringLiteral("LangCard_en"))};
            };
        }
        owner->resize(1000, 700);
        owner->show();
        QVERIFY(QTest::qWaitForWindowExposed(owner.get()));
        // Gives the indexes of the buttons reported as checked: {1} when only the second is, {0,
        // 2} when two are at once. A button that is not reported as checkable yields {-1}, which
        // matches no expected list.
        const auto checked = [&] {
            QList<int> marked;
            const QList<QPushButton *> row_buttons = buttons();
            for (int i = 0; i < row_buttons.size(); ++i) {
                QAccessibleInterface *node = QAccessible::queryAccessibleInterface(row_buttons.at(i));
                if (!node || !node->state().checkable)
                    return QList<int>{-1};
                if (node->state().checked)
                    marked << i;
            }
            return marked;
        };
        // With a single button the first and the last would be the same, and the clicks below
        // would prove nothing.
        QVERIFY(buttons().size() >= 2);
        QCOMPARE(checked(), QList<int>{0});
        // The last one chosen, then the same one again.
        for (int press = 0; press < 2; ++press) {
            // In a row of four, both presses hit index 3 and expect {3}. The second press shows
            // that clicking the choice in force does not switch it off.
            QTest::mouseClick(buttons().last(), Qt::LeftButton);
            QTRY_COMPARE(checked(), QList<int>{int(buttons().size()) - 1});
        }
    }

    // Each step of the wizard, as it slides in.
    void every_step_of_the_wizard_data() { languages_data(); }

    void every_step_of_the_wizard()
    {
        QFETCH(QString, code);
        LanguageManager::get().load_language(code);
        Wizard wizard;
        wizard.show();
        QVERIFY(QTest::qWaitForWindowExposed(&wizard));
        // The count comes from the stack, so an added step is covered without a change here.
        // Messages count from 1: index 0 is "wizard step 1".
        for (int step = 0; step < wizard.stack->count(); ++step) {
            wizard.stack->setCurrentIndex(step);
            QTRY_VERIFY(wizard.stack->widget(step)->isVisible());
            check(&wizard, QStringLiteral("wizard step ") + QString::number(step + 1));
        }
    }
};

// Supplies main() with a QApplication, which widgets need. The include after it brings in the
// meta-object code, as the class is declared in a .cpp file.
QTEST_MAIN(TestAccessibility)
#include "test_accessibility.moc"
