#pragma once

#include "core/records.h"

#include <QFrame>
#include <QString>

#include <functional>

class QPushButton;

// One installed app in the library's list: a row with icon, name, a one-line description, the
// deploy button and the uninstall button. The row darkens at once while the mouse is over it.
class AppListItem : public QFrame {
    Q_OBJECT

public:
    AppListItem(const InstalledApp &data, std::function<void()> refresh_callback, bool deployed,
                QWidget *parent = nullptr);

    void install();
    void uninstall();

    static QString style_sheet();

    static constexpr int row_height = 72;

    bool hovered() const { return _hovered; }

    InstalledApp data;
    QPushButton *btn_action = nullptr;
    QPushButton *btn_uninstall = nullptr;

signals:
    void deploy_requested(const QString &source_name);

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    std::function<void()> _refresh_callback;
    bool _hovered = false;
};
