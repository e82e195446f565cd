#pragma once

#include <QHash>
#include <QString>
#include <QWidget>

// Holds every page of the main window under a route name and shows exactly one of them.
class PageRouter : public QWidget {
    Q_OBJECT

public:
    explicit PageRouter(QWidget *parent = nullptr);

    // Makes `widget` a hidden child of the router stored under `key`, replacing an earlier entry.
    // ("register" itself is a C++ keyword.)
    void register_page(const QString &key, QWidget *widget);

    // Shows the page of `key` at once; unknown keys and the current key change nothing.
    void navigate(const QString &key);

    QHash<QString, QWidget *> pages;
    QString current_key;

protected:
    void resizeEvent(QResizeEvent *event) override;
};
