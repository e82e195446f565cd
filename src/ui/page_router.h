#pragma once

#include <QHash>
#include <QString>
#include <QWidget>

#include <functional>

// Holds every page of the main window under a route name and shows exactly one of them. A page can
// be registered as a way to build it instead: it is then built when it is first asked for, so that
// the window costs only the pages the user has opened.
class PageRouter : public QWidget {
    Q_OBJECT

public:
    explicit PageRouter(QWidget *parent = nullptr);

    // Makes `widget` a hidden child of the router stored under `key`, replacing an earlier entry.
    // ("register" itself is a C++ keyword.)
    void register_page(const QString &key, QWidget *widget);

    // Registers how to build the page of `key`; `make` runs once, when page() or navigate() first asks
    // for it, and its page is then registered as with register_page.
    void register_factory(const QString &key, std::function<QWidget *()> make);

    // The page of `key`, built now when it was registered as a factory; nullptr for an unknown key.
    QWidget *page(const QString &key);

    // Shows the page of `key` at once; unknown keys and the current key change nothing.
    void navigate(const QString &key);

    QHash<QString, QWidget *> pages; // the pages built so far
    QString current_key;

private:
    QHash<QString, std::function<QWidget *()>> _factories;

protected:
    void resizeEvent(QResizeEvent *event) override;
};
