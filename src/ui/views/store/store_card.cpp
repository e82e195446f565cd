/*
 * Turns one product record into a fixed-height card. The constructor copies the record, derives
 * the strings to show and picks the button's action, and creates the button as the one child
 * widget; the paint methods later draw from those strings and never read the record. resizeEvent
 * places the button and paintEvent draws the rest, both measuring from the same margin and button
 * height, so the painted rows stay clear of the button. A click hands the stored record to the
 * install callback.
 */
#include "ui/views/store/store_card.h"

#include "core/halvex_error.h"
#include "core/language_manager.h"
#include "core/manifest_manager.h"
#include "ui/theme.h"
#include "ui/views/store/store_rules.h"
#include "ui/widgets/modern_icon.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

namespace {

// Shared by resizeEvent and the paint steps: a new button height moves the tag row and shortens
// the description along with the button.
constexpr int margin = 20;
constexpr int icon_box = 52;
constexpr int button_height = 38;

// Used by the constructor that gets no installed flag, so building a card that way costs one
// lookup.
bool installed(const ProductRecord &product)
{
    const QString id = record_text(product, "id");
    // A record without an id can't be matched to a folder, so it counts as not installed and the
    // lookup is skipped.
    if (id.isEmpty())
        return false;
    try {
        return ManifestManager::is_app_installed(id);
    } catch (const HalvexError &) {
        return false; // no systems root: nothing is installed
    }
}

// Works on a copy of the font, so the card's own font stays as it was. Sizes are in pixels, like
// the distances they are laid out with.
QFont sized(QFont font, int pixels, int weight)
{
    font.setPixelSize(pixels);
    font.setWeight(static_cast<QFont::Weight>(weight));
    return font;
}

// A rounded, outlined box filled with `fill`.
void box(QPainter &painter, const QRectF &rect, qreal radius, const QBrush &fill, const QColor &outline)
{
    // An invalid colour, such as the default QColor() passed for the tags, means no outline.
    painter.setPen(outline.isValid() ? QPen(outline, 1) : QPen(Qt::NoPen));
    painter.setBrush(fill);
    // A 1 px pen is centred on its path, so the half-pixel inset keeps the outline inside the
    // rectangle: a box from 20 to 72 is traced from 20.5 to 71.5.
    painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

} // namespace

StoreCard::StoreCard(const ProductRecord &data_, InstallCallback install_callback, QWidget *parent)
    : StoreCard(data_, std::move(install_callback), installed(data_), parent)
{
}

// The flag is taken as given and never looked up again, so a card built before an install keeps
// its old button until it is replaced.
StoreCard::StoreCard(const ProductRecord &data_, InstallCallback install_callback, bool is_installed,
                     QWidget *parent)
    : HoverCard(parent), data(data_), _install_callback(std::move(install_callback))
{
    setObjectName(QStringLiteral("store_card"));
    setFixedHeight(cell_size().height());
    setMinimumWidth(cell_size().width());
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_TranslucentBackground);

    icon = store_rules::category_icon(data);
    name_text = record_text(data, "name", QStringLiteral("Unknown"));
    author_text = record_text(data, "author", QStringLiteral("Unknown"));
    const double rating = store_rules::number_field(data, "rating");
    // A rating of zero or less leaves the text empty, which makes _paint_rating skip the badge and
    // lets the names run to the right margin.
    if (rating > 0)
        rating_text = store_rules::number_text(rating);
    description_text = record_text(data, "description");
    // Translated once here. Nothing in the class refreshes the texts, so a language change needs
    // new cards.
    const QString official = i18n::tr(QStringLiteral("store.tags.official"));
    const QString verified = i18n::tr(QStringLiteral("store.tags.verified"));
    for (const QString &tag : store_rules::shown_tags(data))
        tag_texts << store_rules::tag_text(tag, official, verified);
    downloads_text = store_rules::downloads_text(data) + QLatin1Char(' ') +
                     i18n::tr(QStringLiteral("store.card.downloads"));

    const double price = store_rules::number_field(data, "price");
    QString text;
    // Installed is tested before the price, so a paid product that is already installed shows no
    // price. A price of 4.5 gives "$4.5 - " followed by the buy text.
    if (is_installed) {
        action = Action::Installed;
        text = i18n::tr(QStringLiteral("store.card.installed"));
    } else if (price > 0) {
        action = Action::Priced;
        text = store_rules::price_text(price, i18n::tr(QStringLiteral("store.card.buy")));
    } else {
        action = Action::Install;
        text = i18n::tr(QStringLiteral("store.card.install"));
    }

    // Placed by resizeEvent: a layout of its own in each of hundreds of cards makes every pass of the
    // grid's layout slower.
    btn_action = new QPushButton(text, this);
    btn_action->setObjectName(QStringLiteral("store_card_action"));
    btn_action->setFixedHeight(button_height);
    // The selectors in style_sheet() match on this property. Qt doesn't restyle a widget when a
    // property changes, so setting it later would also need a repolish.
    btn_action->setProperty("installed", action == Action::Installed);
    btn_action->setAccessibleName(i18n::tr(QStringLiteral("a11y.store.action"))
                                      .replace(QStringLiteral("{action}"), text)
                                      .replace(QStringLiteral("{name}"), name_text));
    // An installed product's button is never connected, so clicking it does nothing; the plain
    // arrow cursor shows that.
    if (action == Action::Installed) {
        btn_action->setCursor(Qt::ArrowCursor);
    } else {
        btn_action->setCursor(Qt::PointingHandCursor);
        connect(btn_action, &QPushButton::clicked, this, &StoreCard::on_click);
    }

    // The name and author are painted rather than held in labels, so a screen reader learns them
    // from here.
    setAccessibleName(i18n::tr(QStringLiteral("a11y.store.card"))
                          .replace(QStringLiteral("{name}"), name_text)
                          .replace(QStringLiteral("{author}"), author_text));
    setAccessibleDescription(description_text);
}

QSize StoreCard::sizeHint() const
{
    return cell_size();
}

void StoreCard::resizeEvent(QResizeEvent *event)
{
    HoverCard::resizeEvent(event);
    // On a 300 by 240 card the button sits at x 20, y 182 and is 260 wide. _paint_tags works out
    // the same top edge, so the two must change together.
    btn_action->setGeometry(margin, height() - margin - button_height, width() - 2 * margin, button_height);
}

void StoreCard::on_click()
{
    // Calling an empty std::function throws, so a card built without a callback ignores the click.
    if (_install_callback)
        _install_callback(data);
}

void StoreCard::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(border_color(), 1));
    painter.setBrush(bg_color());
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 16, 16);

    const int right = width() - margin;
    _paint_icon(painter);
    // The order matters: the rating's left edge limits the names, the tags' top limits the
    // description, and the description comes last because it leaves a clip on the painter.
    _paint_names(painter, _paint_rating(painter, right));
    const int tags_top = _paint_tags(painter, right);
    _paint_description(painter, right, tags_top);
}

void StoreCard::_paint_icon(QPainter &painter) const
{
    const QRectF icon_rect(margin, margin, icon_box, icon_box);
    QLinearGradient gradient(icon_rect.topLeft(), icon_rect.bottomLeft());
    gradient.setColorAt(0, QColor(Theme::BORDER));
    gradient.setColorAt(1, QColor(QStringLiteral("#18181b")));
    box(painter, icon_rect, 14, gradient, QColor(Theme::BORDER));
    // Half of 26 is taken off the centre to centre the icon: the box spans 20 to 72, its centre is
    // 46, and the icon spans 33 to 59.
    ModernIcon::paint(&painter, QRectF(icon_rect.center() - QPointF(13, 13), QSizeF(26, 26)), icon,
                      Theme::ACCENT);
}

int StoreCard::_paint_rating(QPainter &painter, int right) const
{
    if (rating_text.isEmpty())
        return right;
    const QFont star_font = sized(font(), 10, 400);
    const QFont value_font = sized(font(), 11, 700);
    const int star_width = QFontMetrics(star_font).horizontalAdvance(QStringLiteral("★"));
    const int value_width = QFontMetrics(value_font).horizontalAdvance(rating_text);
    const int badge_height = QFontMetrics(value_font).height() + 4;
    // Built leftwards from the right margin: 6 px padding, star, 4 px gap, value, 6 px padding.
    // With a star of 10 and a value of 16 the badge is 42 wide, so on a 300 px card it starts at
    // 238 and the names end at 223.
    const QRectF badge(right - (6 + star_width + 4 + value_width + 6), margin,
                       6 + star_width + 4 + value_width + 6, badge_height);
    // The alphas are out of 255: 26 is about 10 % for the fill, 51 is 20 % for the outline.
    box(painter, badge, 6, QColor(251, 191, 36, 26), QColor(251, 191, 36, 51));
    painter.setPen(QColor(QStringLiteral("#fbbf24")));
    painter.setFont(star_font);
    painter.drawText(QRectF(badge.left() + 6, badge.top(), star_width, badge_height), Qt::AlignCenter,
                     QStringLiteral("★"));
    painter.setFont(value_font);
    painter.drawText(QRectF(badge.left() + 6 + star_width + 4, badge.top(), value_width, badge_height),
                     Qt::AlignCenter, rating_text);
    return static_cast<int>(badge.left()) - 15;
}

void StoreCard::_paint_names(QPainter &painter, int text_right) const
{
    const int text_left = margin + icon_box + 15;
    const QFont name_font = sized(font(), 16, 700);
    const QFont author_font = sized(font(), 12, 500);
    const QFontMetrics name_metrics(name_font);
    const QFontMetrics author_metrics(author_font);
    const int names_height = name_metrics.height() + 3 + author_metrics.height();
    // Centres the two lines on the icon box: heights of 20 and 15 with the 3 px gap make 38, so
    // they start at 20 + (52 - 38) / 2 = 27.
    const int names_top = margin + (icon_box - names_height) / 2;
    // Never negative, even when the badge reaches past the start of the names.
    const int text_width = std::max(0, text_right - text_left);
    painter.setFont(name_font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(text_left, names_top, text_width, name_metrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     name_metrics.elidedText(name_text, Qt::ElideRight, text_width));
    painter.setFont(author_font);
    painter.setPen(QColor(Theme::TEXT_MUTED));
    painter.drawText(
        QRect(text_left, names_top + name_metrics.height() + 3, text_width, author_metrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter, author_metrics.elidedText(author_text, Qt::ElideRight, text_width));
}

int StoreCard::_paint_tags(QPainter &painter, int right) const
{
    // On the row above the button: 6 px of extra space, then the spacing of 12.
    const QFont tag_font = sized(font(), 10, 600);
    const QFontMetrics tag_metrics(tag_font);
    const int tag_height = tag_metrics.height() + 6;
    const int button_top = height() - margin - button_height;
    // Counted up from the button: with a top of 182 and tags 18 high, the row starts at 146.
    const int tags_top = button_top - 6 - 12 - tag_height;
    int x = margin;
    painter.setFont(tag_font);
    for (const QString &tag : tag_texts) {
        // The 20 is 10 px of padding on either side of the text.
        const int tag_width = tag_metrics.horizontalAdvance(tag) + 20;
        box(painter, QRectF(x, tags_top, tag_width, tag_height), 6, QColor(Theme::BORDER), QColor());
        painter.setPen(QColor(QStringLiteral("#71717a")));
        painter.drawText(QRectF(x, tags_top, tag_width, tag_height), Qt::AlignCenter, tag);
        x += tag_width + 6;
    }
    const QFont downloads_font = sized(font(), 11, 600);
    painter.setFont(downloads_font);
    painter.setPen(QColor(QStringLiteral("#52525b")));
    // The downloads get what the tags leave of the row, aligned to the right margin.
    painter.drawText(QRect(x, tags_top, std::max(0, right - x), tag_height),
                     Qt::AlignRight | Qt::AlignVCenter, downloads_text);
    return tags_top;
}

void StoreCard::_paint_description(QPainter &painter, int right, int tags_top) const
{
    const int description_top = margin + icon_box + 12;
    // The width is right - margin, 260 on a 300 px card. With tags at 146 the height is 146 - 12 -
    // 84 = 50; the floor of 0 covers a row too high to leave room.
    const QRect description(margin, description_top, right - margin,
                            std::max(0, tags_top - 12 - description_top));
    painter.setFont(sized(font(), 13, 500));
    painter.setPen(QColor(Theme::TEXT_MUTED));
    // Wrapped text isn't elided, so without the clip a long description would run over the tags
    // and the button.
    painter.setClipRect(description);
    painter.drawText(description, Qt::AlignTop | Qt::AlignLeft | Qt::TextWordWrap, description_text);
}

// The boolean property is compared as the text "true" or "false". The hover rule exists just for
// "false", so an installed button doesn't react to the pointer.
QString StoreCard::style_sheet()
{
    return QStringLiteral(
               "QPushButton#store_card_action[installed=\"false\"] { background: %1; color: white;"
               " font-weight: 700; border-radius: 8px; border: none; font-size: 12px; }"
               "QPushButton#store_card_action[installed=\"false\"]:hover { background: %2; }"
               "QPushButton#store_card_action[installed=\"true\"] { background: rgba(16, 185, 129, 0.1);"
               " color: %3; font-weight: 700; border-radius: 8px;"
               " border: 1px solid rgba(16, 185, 129, 0.3); font-size: 12px; }")
        .arg(Theme::ACCENT, Theme::ACCENT_HOVER, Theme::SUCCESS);
}
