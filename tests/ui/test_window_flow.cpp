#include "core/language_manager.h"
#include "core/settings_manager.h"
#include "ui/main_window.h"
#include "ui/views/wizard/wizard.h"
#include "ui/window_flow.h"

#include <QApplication>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTest>

namespace {

template <typename W> QList<W *> windows_of_kind()
{
    QList<W *> found;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *window = qobject_cast<W *>(widget))
            found << window;
    return found;
}

} // namespace

// The window that follows the splash, built ahead while the splash counts.
class TestWindowFlow : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        SettingsManager::get().clear();
        LanguageManager::get().load_language(QStringLiteral("en"));
    }

    void cleanup()
    {
        qDeleteAll(windows_of_kind<MainWindow>());
        qDeleteAll(windows_of_kind<Wizard>());
    }

    // Built hidden, with no icon in the notification area yet, and given its native window ahead;
    // the splash's end shows that very window, and only then its icon.
    void the_window_built_ahead_is_the_one_shown()
    {
        SettingsManager::get().set_setup_completed(true);
        WindowFlow flow;
        flow.prepare_next();
        flow.prepare_next(); // a second call builds no second window
        const QList<MainWindow *> built = windows_of_kind<MainWindow>();
        QCOMPARE(built.size(), 1);
        QPointer<MainWindow> ahead = built.first();
        QVERIFY(!ahead->isVisible());
        QVERIFY(!ahead->tray->isVisible());
        QTRY_VERIFY(ahead->windowHandle() != nullptr);

        QWidget splash;
        splash.show();
        flow.check_flow(&splash);
        QVERIFY(!splash.isVisible());
        QCOMPARE(windows_of_kind<MainWindow>(), QList<MainWindow *>{ahead.data()});
        QVERIFY(ahead->isVisible());
        QVERIFY(ahead->tray->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(ahead));
        QCOMPARE(ahead->grab().size(), QSize(1280, 800));
    }

    // Without a completed setup the wizard is the window built ahead and shown.
    void the_wizard_built_ahead_is_the_one_shown()
    {
        WindowFlow flow;
        flow.prepare_next();
        QVERIFY(windows_of_kind<MainWindow>().isEmpty());
        const QList<Wizard *> built = windows_of_kind<Wizard>();
        QCOMPARE(built.size(), 1);
        QPointer<Wizard> ahead = built.first();
        QVERIFY(!ahead->isVisible());
        QWidget splash;
        splash.show();
        flow.check_flow(&splash);
        QCOMPARE(windows_of_kind<Wizard>(), QList<Wizard *>{ahead.data()});
        QVERIFY(ahead->isVisible());
    }

    // A window built for the other branch (the setup completed or undone since) goes unseen, and
    // the window that the setting asks for now comes instead.
    void a_window_built_for_the_other_branch_goes_unseen_data()
    {
        QTest::addColumn<bool>("completed_ahead");
        QTest::newRow("main window built, setup undone") << true;
        QTest::newRow("wizard built, setup completed") << false;
    }

    void a_window_built_for_the_other_branch_goes_unseen()
    {
        QFETCH(bool, completed_ahead);
        SettingsManager::get().set_setup_completed(completed_ahead);
        WindowFlow flow;
        flow.prepare_next();
        const QList<MainWindow *> mains = windows_of_kind<MainWindow>();
        const QList<Wizard *> wizards = windows_of_kind<Wizard>();
        QCOMPARE(mains.size() + wizards.size(), 1);
        QPointer<QWidget> ahead = completed_ahead ? static_cast<QWidget *>(mains.value(0)) : wizards.value(0);
        QVERIFY(ahead);
        SettingsManager::get().set_setup_completed(!completed_ahead);
        QWidget splash;
        splash.show();
        flow.check_flow(&splash);
        QTRY_VERIFY(ahead.isNull());
        if (completed_ahead) {
            QCOMPARE(windows_of_kind<Wizard>().size(), 1);
            QVERIFY(windows_of_kind<Wizard>().first()->isVisible());
            QVERIFY(windows_of_kind<MainWindow>().isEmpty());
        } else {
            QCOMPARE(windows_of_kind<MainWindow>().size(), 1);
            QVERIFY(windows_of_kind<MainWindow>().first()->isVisible());
            QVERIFY(windows_of_kind<Wizard>().isEmpty());
        }
    }
};

QTEST_MAIN(TestWindowFlow)
#include "test_window_flow.moc"
