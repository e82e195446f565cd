#pragma once

#include "core/records.h"
#include "ui/widgets/hover_card.h"

#include <QString>
#include <QStringList>

#include <functional>

class QPushButton;

// One installed app in the library's grid: icon, name, description, the deploy button and the
// uninstall button, on a card that lights up on hover. The card draws the icon and the texts itself
// (the description in as many lines as fit, the last one ending in "…"); only the two buttons are
// widgets, and only they react to clicks. The whole name is the card's tooltip and part of its
// accessible name.
class AppCard : public HoverCard {
    Q_OBJECT

public:
    // `deployed`: whether the deployments registry holds a deployment made from this app.
    AppCard(const InstalledApp &data, std::function<void()> refresh_callback, bool deployed,
            QWidget *parent = nullptr);

    void install();   // asks for the deploy dialog with this app preselected
    void uninstall(); // asks, then uninstalls

    static QString style_sheet();

    static constexpr int card_height = 140;

    // What the card draws at its current width: the name, ended in "…" when it does not fit, and the
    // lines of the description.
    QString shown_name() const;
    QStringList shown_description() const;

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
    QRect _text_area() const; // between the icon and the buttons
    QFont _name_font() const;
    QFont _description_font() const;

    std::function<void()> _refresh_callback;
};
