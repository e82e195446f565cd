#include "ui/window_flow.h"

#include "core/console.h"
#include "core/runner_manager.h"
#include "ui/main_window.h"
#include "ui/views/wizard/wizard.h"
#include "core/settings_manager.h"

#include <QBackingStore>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <exception>

namespace {

MainWindow *build_main_window()
{
    try {
        auto *window = new MainWindow();
        window->setAttribute(Qt::WA_DeleteOnClose);
        return window;
    } catch (const std::exception &error) {
        console_line(QStringLiteral("Building the main window failed: ") + QString::fromUtf8(error.what()));
        return nullptr;
    }
}

} // namespace

void WindowFlow::check_flow(QWidget *splash)
{
    if (SettingsManager::get().is_setup_completed()) {
        show_main(splash);
        return;
    }
    // A window built ahead for a setup that is no longer complete goes unseen.
    if (_prepared)
        _prepared->deleteLater();
    _prepared = nullptr;
    show_wizard(splash);
}

void WindowFlow::prepare_main()
{
    if (_prepared || !SettingsManager::get().is_setup_completed())
        return;
    MainWindow *window = build_main_window();
    if (!window)
        return;
    _prepared = window;
    // Laid out and drawn once off screen on the next turn (which leaves the text measured and its
    // glyphs cached), and given its native window on the turn after: the splash paints in between.
    QTimer::singleShot(0, window, [window] {
        if (window->isVisible())
            return;
        window->grab();
        QTimer::singleShot(0, window, [window] {
            if (window->isVisible())
                return;
            window->winId();
            // Its back buffer as well: the first frame then draws into memory already mapped.
            if (QBackingStore *store = window->backingStore()) {
                store->resize(window->size());
                store->beginPaint(QRegion(window->rect()));
                store->endPaint();
            }
        });
    });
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
    auto *window = qobject_cast<MainWindow *>(_prepared.data());
    _prepared = nullptr;
    if (!window)
        window = build_main_window();
    if (!window)
        return;
    connect(window, &MainWindow::logout, this, [this, window] { switch_to_wizard(window); });
    center_window(window);
    window->show();
    window->activateWindow();
    window->raise();
    // The services running when the program last quit start again once the window is up (when the
    // setting asks for it; only the first time).
    QTimer::singleShot(0, window, [] { RunnerManager::get().restore_services(); });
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
