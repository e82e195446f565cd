#include "ui/main_window.h"

#include "core/address_router.h"
#include "core/asset_manager.h"
#include "core/deployment_rules.h"
#include "core/language_manager.h"
#include "core/platform/platform.h"
#include "ui/dialogs/modern_dialog.h"
#include "ui/file_icon.h"
#include "ui/page.h"
#include "ui/page_router.h"
#include "ui/routes.h"
#include "ui/theme.h"
#include "ui/views/console/page_console.h"
#include "ui/views/home/page_home.h"
#include "ui/views/library/page_library.h"
#include "ui/views/services/page_services.h"
#include "ui/views/settings/page_settings.h"
#include "ui/views/store/page_store.h"
#include "ui/window_activation.h"
#include "core/runner_manager.h"
#include "core/settings_manager.h"
#include "ui/widgets/title_bar.h"
#include "ui/widgets/sidebar.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace {

// logo.png, else icon.png, through the asset look-up; empty when neither exists.
QString tray_picture()
{
    if (auto logo = AssetManager::get_path(QStringLiteral("logo.png")))
        return *logo;
    if (auto icon = AssetManager::get_path(QStringLiteral("icon.png")))
        return *icon;
    return {};
}

// Ends the event loop directly. QCoreApplication::quit() would first ask every window to close, and
// a main window that keeps services running in the background refuses, which cancels the quit.
void quit_application()
{
    QCoreApplication::exit(0);
}

} // namespace

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("main_window"));
    setWindowTitle(QStringLiteral("Halvex"));
    resize(1280, 800);
    setMinimumSize(1100, 750);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);

    _build_frame();
    QWidget *body = _build_body();

    // Named addresses: the router follows every start and stop of a service; it runs when the
    // setting asks for it and its program is there. Set before the pages, so that they are built
    // with the hosts as they are.
    AddressRouter &address_router = AddressRouter::get();
    address_router.set_stopped_text(i18n::tr(QStringLiteral("settings.router_stopped")));
    address_router.follow_services();
    address_router.apply_settings();

    _build_pages();
    _connect_runner();

    layout_container->addWidget(body, 1);
    outer_layout->addWidget(container);
    setCentralWidget(outer);

    _dragging = false;
    _drag_pos = QPoint(0, 0);

    connect(sidebar, &Sidebar::nav_clicked, router, &PageRouter::navigate);
    sidebar->set_active(routes::home);
    init_tray();
    connect(&LanguageManager::get(), &LanguageManager::on_language_changed, this,
            &MainWindow::retranslate_ui);
    // The pages were just built in the current language: a translation pass would build each of them
    // a second time.
    _translate_frame();
}

void MainWindow::_build_frame()
{
    outer = new QWidget();
    outer->setObjectName(QStringLiteral("outer"));
    outer->setStyleSheet(QStringLiteral("QWidget#outer { background: transparent; }"));
    outer_layout = new QVBoxLayout(outer);
    outer_layout->setContentsMargins(10, 10, 10, 10);

    container = new QFrame();
    container->setObjectName(QStringLiteral("container"));
    style_normal();
    layout_container = new QVBoxLayout(container);
    layout_container->setContentsMargins(0, 0, 0, 0);
    layout_container->setSpacing(0);

    title_bar = new TitleBar(this);
    connect(title_bar, &TitleBar::drag_started, this, &MainWindow::begin_drag);
    layout_container->addWidget(title_bar);
}

QWidget *MainWindow::_build_body()
{
    auto *body = new QWidget();
    body->setObjectName(QStringLiteral("body"));
    // Transparent, so the container's rounded corners stay visible below the sidebar and the pages.
    body->setStyleSheet(QStringLiteral("QWidget#body, QWidget#router { background: transparent; }"));
    auto *body_layout = new QHBoxLayout(body);
    body_layout->setContentsMargins(0, 0, 0, 0);
    body_layout->setSpacing(0);
    sidebar = new Sidebar();
    body_layout->addWidget(sidebar);
    router = new PageRouter();
    body_layout->addWidget(router, 1);
    return body;
}

void MainWindow::_build_pages()
{
    // Pages, in route order: home, services, library, store, console, settings. The dashboard is what
    // the window opens on; every other page is built on its first visit, in the language of that moment.
    add_page(routes::home, new PageHome());
    add_page_later<PageServices>(routes::services, [this](PageServices *page) { _connect_services(page); });
    add_page_later<PageLibrary>(routes::library);
    add_page_later<PageStore>(routes::store);
    add_page_later<PageConsole>(routes::console, [this](PageConsole *page) { _connect_console(page); });
    add_page_later<PageSettings>(routes::settings, [this](PageSettings *page) { _connect_settings(page); });
}

void MainWindow::_connect_services(PageServices *page)
{
    // A service card opens its console. The page gets its cards from its first refresh.
    connect(page, &PageServices::console_requested, this, &MainWindow::open_console);
    page->refresh();
}

void MainWindow::_connect_console(PageConsole *page)
{
    // The console's back button returns to the services page.
    connect(page, &PageConsole::back_requested, this, [this] { router->navigate(routes::services); });
}

void MainWindow::_connect_settings(PageSettings *page)
{
    connect(page, &PageSettings::logout_requested, this, &MainWindow::on_logout_requested);
    connect(page, &PageSettings::router_console_requested, this,
            [this] { open_console(AddressRouter::CONSOLE_PATH, AddressRouter::CONSOLE_NAME); });
}

PageServices *MainWindow::page_services()
{
    return static_cast<PageServices *>(router->page(routes::services));
}

PageConsole *MainWindow::page_console()
{
    return static_cast<PageConsole *>(router->page(routes::console));
}

void MainWindow::_connect_runner()
{
    // The runner names a deployment in its messages as the services page does; a service that keeps
    // crashing is announced over the window.
    RunnerManager &runner = RunnerManager::get();
    runner.set_deployment_namer(&deployment_rules::display_name_of);
    connect(&runner, &RunnerManager::restart_given_up, this, [this](const QString &path) {
        ModernDialog::alert(this, i18n::tr(QStringLiteral("services.title")),
                            i18n::tr(QStringLiteral("services.restart_given_up"))
                                .replace(QStringLiteral("{name}"), deployment_rules::display_name_of(path)),
                            QStringLiteral("error"));
    });
}

void MainWindow::register_page(const QString &route, Page *page)
{
    page->setObjectName(QStringLiteral("page_") + route);
    router->register_page(route, page);
    _pages.append(page);
}

void MainWindow::on_logout_requested()
{
    _signing_out = true;
    emit logout();
}

void MainWindow::open_console(const QString &path, const QString &name)
{
    page_console()->set_target(path, name);
    router->navigate(routes::console);
}

void MainWindow::retranslate_ui()
{
    for (Page *page : std::as_const(_pages))
        page->retranslate_ui();
    _translate_frame();
}

void MainWindow::_translate_frame()
{
    sidebar->retranslate_ui();
    title_bar->retranslate_ui();
    update_tray_menu();
    AddressRouter::get().set_stopped_text(i18n::tr(QStringLiteral("settings.router_stopped")));
    AddressRouter::get().sync_with_services();
}

void MainWindow::update_tray_menu()
{
    if (!tray)
        return;
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("tray_menu"));
    QAction *show_action = menu->addAction(i18n::tr(QStringLiteral("tray.show")));
    show_action->setObjectName(QStringLiteral("tray_show"));
    connect(show_action, &QAction::triggered, this, [this] { bring_forward(this); });
    QAction *exit_action = menu->addAction(i18n::tr(QStringLiteral("tray.exit")));
    exit_action->setObjectName(QStringLiteral("tray_exit"));
    connect(exit_action, &QAction::triggered, qApp, &quit_application, Qt::QueuedConnection);
    QMenu *previous = tray->contextMenu();
    tray->setContextMenu(menu);
    if (previous)
        previous->deleteLater();
}

void MainWindow::init_tray()
{
    tray = new QSystemTrayIcon(this);
    tray->setObjectName(QStringLiteral("tray"));
    const QString picture = tray_picture();
    if (!picture.isEmpty())
        tray->setIcon(file_icon::load(picture, file_icon::tray_largest));
    update_tray_menu();
    // Shown with the window (see showEvent): a window built ahead, while the splash counts, has no
    // icon in the notification area until it opens.
    connect(tray, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) { on_tray(reason); });
}

void MainWindow::on_tray(int reason)
{
    if (reason != QSystemTrayIcon::Trigger)
        return;
    bring_forward(this);
}

bool MainWindow::tray_visible() const
{
    return tray && tray->isVisible() && QSystemTrayIcon::isSystemTrayAvailable();
}

void MainWindow::apply_frame_style(int margins, int radius)
{
    if (outer_layout)
        outer_layout->setContentsMargins(margins, margins, margins, margins);
    container->setStyleSheet(
        QStringLiteral("QFrame { background-color: %1; border: none; border-radius: %2px; }")
            .arg(Theme::BG)
            .arg(radius));
}

void MainWindow::style_normal()
{
    apply_frame_style(10, 16);
}

void MainWindow::style_maximized()
{
    apply_frame_style(0, 0);
}

bool MainWindow::event(QEvent *event)
{
    const bool handled = QMainWindow::event(event);
    // The first frame on screen; a window built ahead is drawn off screen once before.
    if (event->type() == QEvent::Paint && isVisible() && !std::exchange(_painted, true)) {
        // Start-up leaves much freed memory behind: the splash, the texts of the first translation
        // pass, parsed style sheets, decoded pictures. glibc keeps those pages (about 1.5 MiB here)
        // for later allocations that an idle window never makes; once the first frame is out they go
        // back to the system.
        QTimer::singleShot(0, this, [] { platform::release_free_memory(); });
    }
    return handled;
}

void MainWindow::showEvent(QShowEvent *event)
{
    if (tray && !tray->isVisible())
        tray->show();
    QMainWindow::showEvent(event);
}

void MainWindow::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::WindowStateChange) {
        const bool maximized = isMaximized();
        if (maximized)
            style_maximized();
        else
            style_normal();
        title_bar->update_state(maximized);
    }
    QMainWindow::changeEvent(event);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    const bool services_running = RunnerManager::get().has_active_services();
    const bool to_tray = SettingsManager::get().get_minimize_to_tray();
    const bool signing_out = std::exchange(_signing_out, false);
    if (tray_visible() && (services_running || to_tray)) {
        const QString text = i18n::tr(services_running ? QStringLiteral("tray.background_services")
                                                       : QStringLiteral("tray.background"));
        if (tray->icon().isNull())
            tray->showMessage(QStringLiteral("Halvex"), text, QSystemTrayIcon::Information, 2000);
        else
            tray->showMessage(QStringLiteral("Halvex"), text, tray->icon(), 2000);
        hide();
        event->ignore();
        return;
    }
    event->accept();
    if (signing_out) {
        tray->hide();
        return;
    }
    quit_application();
}

void MainWindow::begin_drag(const QPoint &global_pos)
{
    _dragging = true;
    _drag_pos = global_pos - frameGeometry().topLeft();
}

void MainWindow::mouseMoveEvent(QMouseEvent *event)
{
    if (_dragging)
        move(event->globalPosition().toPoint() - _drag_pos);
    QMainWindow::mouseMoveEvent(event);
}

void MainWindow::mouseReleaseEvent(QMouseEvent *event)
{
    _dragging = false;
    QMainWindow::mouseReleaseEvent(event);
}
