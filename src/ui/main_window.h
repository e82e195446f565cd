#pragma once

#include "ui/page_router.h"

#include <QList>
#include <QMainWindow>
#include <QPoint>

#include <functional>

class Page;
class PageConsole;
class PageServices;
class PageSettings;
class QFrame;
class QSystemTrayIcon;
class QVBoxLayout;
class Sidebar;
class TitleBar;

// The program's working window: frameless and translucent, with its own rounded frame and title
// bar, the sidebar, the page router and the notification-area icon. Closing it sends it to the
// notification area while services run (or when the user asked for it) and quits otherwise.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);

public slots:
    void open_console(const QString &path, const QString &name);
    void retranslate_ui();

public:
    void update_tray_menu();
    void init_tray();
    void on_tray(int reason);
    void style_normal();
    void style_maximized();

    // True when the notification-area icon is shown and a notification area exists to hold it.
    bool tray_visible() const;

    // Registers `page` with the router under `route` and adds it to the translation pass.
    void register_page(const QString &route, Page *page);

    // Starts moving the window: the title bar had a left-button press at `global_pos`.
    void begin_drag(const QPoint &global_pos);

    QWidget *outer = nullptr;
    QVBoxLayout *outer_layout = nullptr;
    QFrame *container = nullptr;
    QVBoxLayout *layout_container = nullptr;
    TitleBar *title_bar = nullptr;
    Sidebar *sidebar = nullptr;
    PageRouter *router = nullptr;
    QSystemTrayIcon *tray = nullptr;
    // The services and console pages, built on the first call when the user has not opened them yet.
    PageServices *page_services();
    PageConsole *page_console();

    bool _dragging = false;
    QPoint _drag_pos;

signals:
    void logout();

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private slots:
    // The settings page signed the user out: the close that the flow sends next only closes (or
    // hides) the window, and the program goes on.
    void on_logout_requested();

private:
    // Registers a page with the router under `route`; pages are translated in this order.
    template <typename P> P *add_page(const QString &route, P *page)
    {
        register_page(route, page);
        return page;
    }
    // Registers how to build the page of `route`: it is built in the current language on its first
    // visit (or when the window first needs it), then `connect_page` ties it to the window.
    template <typename P>
    void add_page_later(const QString &route, std::function<void(P *)> connect_page = {})
    {
        router->register_factory(route, [this, route, connect_page]() -> QWidget * {
            P *page = add_page(route, new P());
            if (connect_page)
                connect_page(page);
            return page;
        });
    }
    // The steps of the constructor: the rounded frame with the title bar; the body with the sidebar
    // and the page router; the pages; what the window takes from the service runner.
    void _build_frame();
    QWidget *_build_body();
    void _build_pages();
    void _connect_runner();
    void _connect_services(PageServices *page);
    void _connect_console(PageConsole *page);
    void _connect_settings(PageSettings *page);
    void apply_frame_style(int margins, int radius);
    // Everything of the translation pass but the pages: sidebar, title bar, tray menu, router text.
    void _translate_frame();

    bool _signing_out = false;
    bool _painted = false;
    QList<Page *> _pages;
};
