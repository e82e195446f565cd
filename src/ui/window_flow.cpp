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

// A new window of kind W that deletes itself on close; nullptr, said on the console, when building it
// failed.
template <typename W> W *build_window(const char *what)
{
    try {
        auto *window = new W();
        window->setAttribute(Qt::WA_DeleteOnClose);
        return window;
    } catch (const std::exception &error) {
        console_line(QStringLiteral("Building the %1 failed: ").arg(QLatin1String(what)) +
                     QString::fromUtf8(error.what()));
        return nullptr;
    }
}

MainWindow *build_main_window()
{
    return build_window<MainWindow>("main window");
}

Wizard *build_wizard()
{
    return build_window<Wizard>("setup wizard");
}

// Lays `window` out and draws it once off screen (which leaves its text measured and its glyphs
// cached), then gives it its native window and back buffer, each on a turn of its own so that the
// splash paints in between. Stops once the window is shown.
void ready_unseen(QWidget *window)
{
    QTimer::singleShot(0, window, [window] {
        if (window->isVisible())
            return;
        window->grab();
        QTimer::singleShot(0, window, [window] {
            if (window->isVisible())
                return;
            window->winId();
            // The first frame then draws into memory already mapped.
            if (QBackingStore *store = window->backingStore()) {
                store->resize(window->size());
                store->beginPaint(QRegion(window->rect()));
                store->endPaint();
            }
        });
    });
}

} // namespace

void WindowFlow::check_flow(QWidget *splash)
{
    if (SettingsManager::get().is_setup_completed())
        show_main(splash);
    else
        show_wizard(splash);
}

void WindowFlow::prepare_next()
{
    if (_prepared)
        return;
    if (SettingsManager::get().is_setup_completed())
        _prepared = build_main_window();
    else
        _prepared = build_wizard();
    if (_prepared)
        ready_unseen(_prepared);
}

template <typename W> W *WindowFlow::take_prepared()
{
    QWidget *prepared = _prepared;
    _prepared = nullptr;
    if (auto *window = qobject_cast<W *>(prepared))
        return window;
    // Built for the other branch (the setup was completed or undone since): it goes unseen.
    if (prepared)
        prepared->deleteLater();
    return nullptr;
}

void WindowFlow::show_wizard(QWidget *previous)
{
    if (previous)
        previous->close();
    Wizard *wizard = take_prepared<Wizard>();
    if (!wizard)
        wizard = build_wizard();
    if (!wizard)
        return;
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
    MainWindow *window = take_prepared<MainWindow>();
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
