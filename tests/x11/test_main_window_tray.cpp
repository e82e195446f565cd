#include "ui/main_window.h"
#include "core/language_manager.h"
#include "core/runner_manager.h"
#include "support/quit_probe.h"
#include "support/service_fixture.h"
#include "core/settings_manager.h"
#include "ui/single_instance.h"
#include "ui/widgets/title_bar.h"
#include "ui/widgets/window_button.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

// Runs on a real X display with a notification area, so the close handling can send the window
// to the background and show its balloon message.
namespace {

// The texts of the balloon message that is on screen, if any.
QStringList balloon_texts()
{
    QStringList texts;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (!widget->isVisible() || qstrcmp(widget->metaObject()->className(), "QBalloonTip") != 0)
            continue;
        for (const QLabel *label : widget->findChildren<QLabel *>())
            if (!label->text().isEmpty())
                texts << label->text();
    }
    return texts;
}

// Shows the window and presses its close button once the notification-area icon is shown: the
// window hides and the program goes on. What went otherwise; empty when nothing did.
QString close_to_the_tray(MainWindow &window)
{
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return QStringLiteral("the window was never exposed");
    if (!QTest::qWaitFor([&] { return window.tray_visible(); }))
        return QStringLiteral("no notification-area icon");
    if (quits_during([&] { window.title_bar->btn_close->click(); }))
        return QStringLiteral("the close button quit the program");
    return window.isHidden() ? QString() : QStringLiteral("the window is still shown");
}

void save_screenshot(QWidget &window, const QString &name)
{
    QDir().mkpath(QStringLiteral(HALVEX_BINARY_DIR "/screenshots"));
    window.grab().save(QStringLiteral(HALVEX_BINARY_DIR "/screenshots/") + name);
}

} // namespace

class TestMainWindowTray : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 10000); }

    void init()
    {
        SettingsManager::get().clear();
        LanguageManager::get().load_language(QStringLiteral("tr"));
    }

    void close_goes_to_background_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("service_running");
        QTest::addColumn<bool>("minimize_to_tray");
        QTest::addColumn<QString>("message");
        QTest::newRow("service running")
            << "tr" << true << false << "Aktif servisler olduğu için sistem arka plana alındı.";
        QTest::newRow("service running and tray on")
            << "tr" << true << true << "Aktif servisler olduğu için sistem arka plana alındı.";
        QTest::newRow("minimise to tray")
            << "tr" << false << true << "Sistem arka planda çalışmaya devam ediyor.";
        QTest::newRow("English, service running")
            << "en" << true << false << "Services are running, so Halvex went on in the background.";
        QTest::newRow("English, minimise to tray")
            << "en" << false << true << "Halvex keeps running in the background.";
    }

    void close_goes_to_background()
    {
        QFETCH(QString, language);
        QFETCH(bool, service_running);
        QFETCH(bool, minimize_to_tray);
        QFETCH(QString, message);
        LanguageManager::get().load_language(language);
        ServiceFixture service;
        QVERIFY(service.is_valid());
        if (service_running) {
            RunnerManager::get().start_service(service.path());
            QTRY_VERIFY(RunnerManager::get().is_running(service.path()));
        }
        SettingsManager::get().set_minimize_to_tray(minimize_to_tray);

        MainWindow window;
        const QString fault = close_to_the_tray(window);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QTRY_VERIFY(balloon_texts().contains(message));
        QVERIFY(balloon_texts().contains(QStringLiteral("Halvex")));
        QCOMPARE(RunnerManager::get().is_running(service.path()), service_running);

        // A click on the icon brings the window back.
        window.on_tray(QSystemTrayIcon::Trigger);
        QTRY_VERIFY(window.isVisible());
        window.on_tray(QSystemTrayIcon::Context);
        QVERIFY(window.isVisible());
    }

    // The program waits in the notification area while a service runs; a second start of it brings
    // the window back and ends. The notification-area icon has a window of its own, shown all along.
    // Until then the icon's menu is there for assistive tools, its entries named and pressable.
    void second_start_brings_back_the_window_from_the_tray()
    {
        ServiceFixture service;
        QVERIFY(service.is_valid());
        RunnerManager::get().start_service(service.path());
        QTRY_VERIFY(RunnerManager::get().is_running(service.path()));
        SingleInstance running;
        QCOMPARE(running.start(), SingleInstance::Start::first);
        connect(&running, &SingleInstance::activation_requested, this, &bring_program_forward);

        MainWindow window;
        const QString fault = close_to_the_tray(window);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));

        QAccessibleInterface *menu = QAccessible::queryAccessibleInterface(window.tray->contextMenu());
        QVERIFY(menu);
        QStringList entries;
        for (int i = 0; i < menu->childCount(); ++i)
            entries << menu->child(i)->text(QAccessible::Name);
        QCOMPARE(entries, (QStringList{QStringLiteral("Göster"), QStringLiteral("Çıkış")}));

        QProcess second;
        second.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        second.start(QStringLiteral(HALVEX_BINARY_DIR "/halvex"), QStringList());
        // This process answers it, so its event loop runs while the second one starts and ends.
        QVERIFY2(QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, 30000),
                 "the second start did not end");
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QTRY_VERIFY(window.isVisible() && !window.isMinimized());
        QTRY_VERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(RunnerManager::get().is_running(service.path()));

        // Back in the notification area, the menu's first entry pressed as a screen reader does.
        QVERIFY(!quits_during([&] { window.title_bar->btn_close->click(); }));
        QVERIFY(window.isHidden());
        menu = QAccessible::queryAccessibleInterface(window.tray->contextMenu());
        QAccessibleActionInterface *show = menu->child(0)->actionInterface();
        QVERIFY(show);
        QVERIFY(show->actionNames().contains(QAccessibleActionInterface::pressAction()));
        show->doAction(QAccessibleActionInterface::pressAction());
        QTRY_VERIFY(window.isVisible());
        RunnerManager::get().stop_service(service.path());
    }

    void close_with_nothing_running_quits()
    {
        MainWindow window;
        window.show();
        QTRY_VERIFY(window.tray_visible());
        QVERIFY(quits_during([&] { window.close(); }));
    }

    void exit_entry_quits_while_services_run()
    {
        ServiceFixture service;
        RunnerManager::get().start_service(service.path());
        QTRY_VERIFY(RunnerManager::get().is_running(service.path()));
        MainWindow window;
        window.show();
        QTRY_VERIFY(window.tray_visible());
        QAction *exit_action = window.tray->contextMenu()->findChild<QAction *>(QStringLiteral("tray_exit"));
        QVERIFY(exit_action);
        QVERIFY(quits_during([&] { exit_action->trigger(); }));
    }

    void screenshots_of_both_states()
    {
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        save_screenshot(window, QStringLiteral("main_window_normal.png"));
        window.title_bar->btn_close->apply_hover();
        save_screenshot(window, QStringLiteral("main_window_close_hover.png"));
        window.title_bar->maximize_restore();
        QTRY_VERIFY(window.isMaximized());
        QCOMPARE(window.outer_layout->contentsMargins(), QMargins(0, 0, 0, 0));
        save_screenshot(window, QStringLiteral("main_window_maximized.png"));
    }
};

QTEST_MAIN(TestMainWindowTray)
#include "test_main_window_tray.moc"
