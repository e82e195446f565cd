#pragma once

#include <QFrame>
#include <QHash>
#include <QList>
#include <QString>

class NavButton;
class QLabel;
class QVBoxLayout;

// The left column of the main window: navigation entries and the signed-in user's block.
class Sidebar : public QFrame {
    Q_OBJECT

public:
    struct NavItem {
        QString route;
        QString key;
        QString icon;
    };

    explicit Sidebar(QWidget *parent = nullptr);

    void add_nav(const QString &route, const QString &key, const QString &icon);
    // Acts like a click on the route's entry; routes without an entry ("console") do nothing.
    void set_active(const QString &route);
    void retranslate_ui();

    QHash<QString, NavButton *> buttons;
    QList<NavItem> nav_items;
    QVBoxLayout *layout_ = nullptr;
    QLabel *avatar_label = nullptr;
    QLabel *user_label = nullptr;

signals:
    void nav_clicked(const QString &route);

private:
    void on_click(const QString &route);
    void build_user_block();
};
