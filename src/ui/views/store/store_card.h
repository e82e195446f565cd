#pragma once

#include "core/records.h"
#include "ui/widgets/hover_card.h"

#include <QString>

#include <functional>

class QLabel;
class QPushButton;

// One product of the store: category icon, name, author, rating, description, tags, downloads and
// the action button, on a self-painted card that lights up on hover. Only the button reacts to
// clicks: it installs the product through the callback, unless the product is installed already.
class StoreCard : public HoverCard {
    Q_OBJECT

public:
    using InstallCallback = std::function<void(const ProductRecord &)>;

    // Button states; the installed state is decided once, when the card is built.
    enum class Action { Installed, Install, Priced };

    StoreCard(const ProductRecord &data, InstallCallback install_callback, QWidget *parent = nullptr);

    void on_click();

    // The style of every card, set once on the widget that holds them (one sheet for the whole grid
    // is far cheaper than one per card).
    static QString style_sheet();

    ProductRecord data;
    Action action = Action::Install;
    QPushButton *btn_action = nullptr;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *_label(const QString &text, const char *object_name);

    InstallCallback _install_callback;
};
