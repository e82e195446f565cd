#pragma once

#include "core/records.h"
#include "ui/widgets/hover_card.h"

#include <QString>

#include <functional>

class QPushButton;

// One installed app in the library's grid: icon, name, description, the deploy button and the
// uninstall button, on a card that lights up on hover. The card draws the icon and the texts itself
// (the description in as many lines as fit, the last one ending in "…"); only the two buttons are
// widgets, and only they react to clicks.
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
    QString icon;
    QString name_text;        // plain text
    QString description_text; // plain text
    QPushButton *btn_action = nullptr;
    QPushButton *btn_uninstall = nullptr;

signals:
    void deploy_requested(const QString &source_name);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::function<void()> _refresh_callback;
};
