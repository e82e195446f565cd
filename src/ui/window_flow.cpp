#include "window_flow.h"

#include "console.h"
#include "settings_manager.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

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
    console_line(QStringLiteral("[System] The setup wizard is not available in this build; quitting."));
    QCoreApplication::quit();
}

void WindowFlow::show_main(QWidget *previous)
{
    if (previous)
        previous->close();
    console_line(QStringLiteral("[System] The main window is not available in this build; quitting."));
    QCoreApplication::quit();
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
