#pragma once

#include "core/records.h"
#include "ui/widgets/hover_card.h"

#include <QString>

#include <functional>

class QPushButton;

// One installed app in the library's grid: icon, name, description, the deploy button and the
// uninstall button, on a self-painted card that lights up on hover. Only the two buttons react to
// clicks.
class AppCard : public HoverCard {
    Q_OBJECT

public:
    // `deployed`: whether the deployments registry holds a deployment made from this app.
    AppCard(const InstalledApp &data, std::function<void()> refresh_callback, bool deployed,
            QWidget *parent = nullptr);

    void install();   // asks for the deploy dialog with this app preselected
    void uninstall(); // asks, then uninstalls

    static QString style_sheet();

    InstalledApp data;
    QPushButton *btn_action = nullptr;
    QPushButton *btn_uninstall = nullptr;

signals:
    void deploy_requested(const QString &source_name);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::function<void()> _refresh_callback;
};
