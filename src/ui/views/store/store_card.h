#pragma once

#include "core/records.h"
#include "ui/widgets/hover_card.h"

#include <QString>
#include <QStringList>

#include <functional>

class QPainter;
class QPushButton;

// One product of the store on a card that lights up on hover: the category icon, name, author,
// rating, description, tags and downloads, and the action button below them. Only the button is a
// widget of its own (and the only part that reacts to clicks); the rest is drawn by the card, so a
// grid of hundreds of cards stays quick to build.
class StoreCard : public HoverCard {
    Q_OBJECT

public:
    using InstallCallback = std::function<void(const ProductRecord &)>;

    // Button states; the installed state is decided once, when the card is built.
    enum class Action { Installed, Install, Priced };

    StoreCard(const ProductRecord &data, InstallCallback install_callback, QWidget *parent = nullptr);
    // `installed`: whether the product's folder is under the systems root (the page reads the folder
    // once for all its cards; the constructor above looks for this one product's folder).
    StoreCard(const ProductRecord &data, InstallCallback install_callback, bool installed,
              QWidget *parent = nullptr);

    // The narrowest a card gets, and its fixed height.
    static QSize cell_size() { return {300, 240}; }

    void on_click();

    // The style of the action buttons, set once on the widget that holds the cards.
    static QString style_sheet();

    QSize sizeHint() const override;

    ProductRecord data;
    Action action = Action::Install;
    QPushButton *btn_action = nullptr;

    // What the card shows, as plain text (catalogue markup is never interpreted).
    QString icon;
    QString name_text;
    QString author_text;
    QString rating_text; // empty: no rating badge
    QString description_text;
    QStringList tag_texts;
    QString downloads_text;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // The steps of paintEvent after the card itself, in order: the category icon in its box; the
    // rating badge at the top right, giving where the names end; the name over the author beside the
    // icon; the tags and downloads above the button, giving their top; the description between the
    // top row and the tags.
    void _paint_icon(QPainter &painter) const;
    int _paint_rating(QPainter &painter, int right) const;
    void _paint_names(QPainter &painter, int text_right) const;
    int _paint_tags(QPainter &painter, int right) const;
    void _paint_description(QPainter &painter, int right, int tags_top) const;

    InstallCallback _install_callback;
};
