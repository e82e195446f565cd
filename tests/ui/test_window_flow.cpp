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

// The main window built ahead, while the splash counts.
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
        flow.prepare_main();
        flow.prepare_main(); // a second call builds no second window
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

    // Nothing is built ahead for a setup that is not complete, and a window built for one that is no
    // longer complete goes unseen: the wizard comes instead.
    void the_wizard_comes_when_the_setup_is_not_complete()
    {
        WindowFlow flow;
        flow.prepare_main();
        QVERIFY(windows_of_kind<MainWindow>().isEmpty());

        SettingsManager::get().set_setup_completed(true);
        flow.prepare_main();
        QCOMPARE(windows_of_kind<MainWindow>().size(), 1);
        QPointer<MainWindow> ahead = windows_of_kind<MainWindow>().first();
        SettingsManager::get().set_setup_completed(false);
        QWidget splash;
        splash.show();
        flow.check_flow(&splash);
        QTRY_VERIFY(ahead.isNull());
        const QList<Wizard *> wizards = windows_of_kind<Wizard>();
        QCOMPARE(wizards.size(), 1);
        QVERIFY(wizards.first()->isVisible());
    }
};

QTEST_MAIN(TestWindowFlow)
#include "test_window_flow.moc"
