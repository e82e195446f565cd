/*
 * A library entry drawn partly by hand: the two buttons are real widgets in a layout, while the
 * background, icon, name and description are painted around them. _text_area links the two halves
 * by deriving the free space from the action button's position, so the text adapts when the card
 * is resized. The font helpers and the shown_ methods serve both measuring and painting, which
 * keeps the line count in step with what is drawn. Clicks leave the card as a deploy_requested
 * signal or as a call to app_actions::uninstall.
 */
#include "ui/views/library/app_card.h"

#include "core/language_manager.h"
#include "ui/theme.h"
#include "ui/views/library/app_actions.h"
#include "ui/text_lines.h"
#include "ui/views/library/library_rules.h"
#include "ui/widgets/modern_icon.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Used by the layout and by paintEvent alike, so that the painted icon falls into the space the
// layout reserves for it.
constexpr int margin = 20;
constexpr int icon_box = 60;

} // namespace

AppCard::AppCard(const InstalledApp &data_, std::function<void()> refresh_callback, bool deployed,
                 QWidget *parent)
    : HoverCard(parent), data(data_), _refresh_callback(std::move(refresh_callback))
{
    setObjectName(QStringLiteral("app_card"));
    setFixedHeight(card_height);
    setMinimumWidth(320);
    setCursor(Qt::PointingHandCursor);
    const QString name = library_rules::app_name(data);
    name_text = name;
    description_text = library_rules::app_description(data);
    icon = library_rules::category_icon(data);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(20);

    // The icon, name and description are drawn by paintEvent in the space the layout leaves free.
    layout->addSpacing(icon_box);
    // Takes the remaining width and pushes the buttons to the right edge; the text is painted over
    // this gap.
    layout->addStretch(1);

    btn_action = app_actions::action_button(this, "app_card_action", deployed, name);
    btn_action->setFixedSize(110, 38);
    // Only an app that is not deployed gets a click handler, which is what makes the "installed"
    // button do nothing.
    if (!deployed)
        connect(btn_action, &QPushButton::clicked, this, &AppCard::install);
    layout->addWidget(btn_action);

    btn_uninstall = app_actions::uninstall_button(this, "app_card_uninstall", 38, 18, name);
    connect(btn_uninstall, &QPushButton::clicked, this, &AppCard::uninstall);
    layout->addWidget(btn_uninstall);

    setAccessibleName(i18n::tr(QStringLiteral("a11y.library.card")).replace(QStringLiteral("{name}"), name));
    setToolTip(name);
}

// The text starts at 20 + 60 + 20 = 100 and ends 20 before the action button. In a card 500 wide
// that button begins at 500 - 20 - 38 - 20 - 110 = 312, leaving 192 for text. Before the layout
// has placed the button the difference can be negative, so it is held at 0.
QRect AppCard::_text_area() const
{
    const int left = margin + icon_box + 20;
    return {left, margin, std::max(0, btn_action->geometry().left() - 20 - left), height() - 2 * margin};
}

QFont AppCard::_name_font() const
{
    QFont name_font = font();
    name_font.setPixelSize(16);
    name_font.setWeight(QFont::Bold);
    return name_font;
}

QFont AppCard::_description_font() const
{
    QFont description_font = font();
    description_font.setPixelSize(13);
    description_font.setWeight(QFont::Medium);
    return description_font;
}

// Gives the name as painted, with an ellipsis at the end when it is wider than the text area.
QString AppCard::shown_name() const
{
    return QFontMetrics(_name_font()).elidedText(name_text, Qt::ElideRight, _text_area().width());
}

QStringList AppCard::shown_description() const
{
    const QFont description_font = _description_font();
    // Height left for the description below the name and a gap of 6. If the area is 80 high and
    // the name 20, 54 remain, which holds 3 lines at a spacing of 16. At least one line is
    // requested even when there is no room.
    const int room = _text_area().height() - QFontMetrics(_name_font()).height() - 6;
    return text_lines::wrapped(description_text, description_font, _text_area().width(),
                               std::max(1, room / QFontMetrics(description_font).lineSpacing()));
}

// The card does not install anything itself; it emits the source name and leaves the work to
// whoever is connected.
void AppCard::install()
{
    emit deploy_requested(library_rules::source_name(data));
}

void AppCard::uninstall()
{
    // The dialogs are given the top-level window, not the card, because the refresh may replace
    // the card.
    app_actions::uninstall(window(), data, _refresh_callback);
}

void AppCard::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(bg_color());
    painter.drawRoundedRect(QRectF(rect()), 16, 16);
    // At rest the card has no visible outline.
    if (border_color() != rest_border) {
        // The outline is inset by 1 so that its antialiased stroke is not clipped at the widget's
        // edge.
        painter.setPen(QPen(border_color(), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 16, 16);
    }

    // Icon box and icon.
    const QRectF box(margin, (height() - icon_box) / 2.0, icon_box, icon_box);
    painter.setPen(QPen(QColor(Theme::BORDER), 1));
    painter.setBrush(QColor(QStringLiteral("#18181b")));
    // Moving each edge in by half a pixel centres the 1-pixel pen on whole pixels, which keeps the
    // straight sides sharp under antialiasing.
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    // Going back 14 from the centre in both directions places the 28-pixel icon in the middle of
    // the box.
    ModernIcon::paint(&painter, QRectF(box.center() - QPointF(14, 14), QSizeF(28, 28)), icon, Theme::ACCENT);

    // Name and description, centred together between the icon and the buttons.
    const QRect area = _text_area();
    const int left = area.left();
    const int width = area.width();
    const QFont name_font = _name_font();
    const QFont description_font = _description_font();
    const QFontMetrics name_metrics(name_font);
    const QFontMetrics description_metrics(description_font);
    const QStringList lines = shown_description();
    // Height of the text block, used to centre it. A name of 20 with two lines of 16 gives 20 + 6
    // + 32 = 58, so in a card 120 high it starts at y = 31. Without a description the name is
    // centred alone.
    const int total =
        name_metrics.height() +
        (lines.isEmpty() ? 0 : 6 + static_cast<int>(lines.size()) * description_metrics.lineSpacing());
    int y = (height() - total) / 2;
    painter.setFont(name_font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(left, y, width, name_metrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     shown_name());
    // The 6 must equal the gap used in the total above and in shown_description, or the block
    // drifts off centre.
    y += name_metrics.height() + 6;
    painter.setFont(description_font);
    painter.setPen(QColor(Theme::TEXT_MUTED));
    for (const QString &line : lines) {
        painter.drawText(QRect(left, y, width, description_metrics.lineSpacing()),
                         Qt::AlignLeft | Qt::AlignVCenter, line);
        y += description_metrics.lineSpacing();
    }
}

// Adds only sizes and radii for the card's buttons; their colours are in app_actions::style_sheet,
// so a holder needs both sheets.
QString AppCard::style_sheet()
{
    return QStringLiteral("AppCard { background: transparent; border: none; }"
                          "QPushButton#app_card_action { font-size: 13px; border-radius: 8px; }"
                          "QPushButton#app_card_uninstall { border-radius: 8px; }");
}
