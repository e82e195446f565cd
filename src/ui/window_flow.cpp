#include "ui/window_flow.h"

#include "core/console.h"
#include "ui/main_window.h"
#include "ui/views/wizard/wizard.h"
#include "core/settings_manager.h"

#include <QGuiApplication>
#include <QScreen>

#include <cstdio>
#include <exception>

void WindowFlow::check_flow(QWidget *splash)
{
    if (SettingsManager::get().is_setup_completed())
        show_main(splash);
    else
        show_wizard(splash);
}

void WindowFlow::show_wizard(QWidget *previous)
{
    if (previous)
        previous->close();
    Wizard *wizard = nullptr;
    try {
        wizard = new Wizard();
    } catch (const std::exception &error) {
        console_line(QStringLiteral("Building the setup wizard failed: ") + QString::fromUtf8(error.what()));
        return;
    }
    wizard->setAttribute(Qt::WA_DeleteOnClose);
    connect(wizard, &Wizard::finished, this, [this, wizard] { show_main(wizard); });
    center_window(wizard);
    wizard->show();
    wizard->activateWindow();
    wizard->raise();
    _wizard = wizard;
}

void WindowFlow::show_main(QWidget *previous)
{
    if (previous)
        previous->close();
    MainWindow *window = nullptr;
    try {
        window = new MainWindow();
    } catch (const std::exception &error) {
        console_line(QStringLiteral("Building the main window failed: ") + QString::fromUtf8(error.what()));
        return;
    }
    window->setAttribute(Qt::WA_DeleteOnClose);
    connect(window, &MainWindow::logout, this, [this, window] { switch_to_wizard(window); });
    center_window(window);
    window->show();
    window->activateWindow();
    window->raise();
    // A main window left in the notification area by a sign-out gives way to the new one.
    if (_main && _main != previous)
        _main->deleteLater();
    _main = window;
}

void WindowFlow::switch_to_wizard(QWidget *main_window)
{
    show_wizard(main_window);
}

void WindowFlow::center_window(QWidget *window)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!window || !screen)
        return;
    const QRect available = screen->availableGeometry();
    window->move((available.width() - window->width()) / 2, (available.height() - window->height()) / 2);
}
