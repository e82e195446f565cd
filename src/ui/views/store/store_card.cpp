#include "ui/views/store/store_card.h"

#include "core/halvex_error.h"
#include "core/language_manager.h"
#include "core/manifest_manager.h"
#include "ui/theme.h"
#include "ui/views/store/store_rules.h"
#include "ui/widgets/modern_icon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

bool installed(const ProductRecord &product)
{
    const QString id = record_text(product, "id");
    if (id.isEmpty())
        return false;
    try {
        return ManifestManager::is_app_installed(id);
    } catch (const HalvexError &) {
        return false; // no systems root: nothing is installed
    }
}

} // namespace

StoreCard::StoreCard(const ProductRecord &data_, InstallCallback install_callback, QWidget *parent)
    : HoverCard(parent), data(data_), _install_callback(std::move(install_callback))
{
    setObjectName(QStringLiteral("store_card"));
    setFixedHeight(240);
    setMinimumWidth(300);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_TranslucentBackground);

    const QString name = record_text(data, "name", QStringLiteral("Unknown"));
    const QString author = record_text(data, "author", QStringLiteral("Unknown"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);

    // Top row: icon, name and author, rating.
    auto *top = new QHBoxLayout();
    top->setSpacing(15);
    auto *icon_box = new QFrame(this);
    icon_box->setObjectName(QStringLiteral("store_card_icon_box"));
    icon_box->setFixedSize(52, 52);
    auto *icon_layout = new QVBoxLayout(icon_box);
    icon_layout->setContentsMargins(0, 0, 0, 0);
    auto *icon = new ModernIcon(store_rules::category_icon(data), Theme::ACCENT, 26, false, icon_box);
    icon->setObjectName(QStringLiteral("store_card_icon"));
    icon_layout->addWidget(icon, 0, Qt::AlignCenter);
    top->addWidget(icon_box);

    auto *names = new QVBoxLayout();
    names->setSpacing(3);
    names->addWidget(_label(name, "store_card_name"));
    names->addWidget(_label(author, "store_card_author"));
    top->addLayout(names);
    top->addStretch();

    const double rating = store_rules::number_field(data, "rating");
    if (rating > 0) {
        auto *badge = new QFrame(this);
        badge->setObjectName(QStringLiteral("store_card_rating"));
        auto *badge_layout = new QHBoxLayout(badge);
        badge_layout->setContentsMargins(6, 2, 6, 2);
        badge_layout->setSpacing(4);
        auto *star = new QLabel(QStringLiteral("★"), badge);
        star->setObjectName(QStringLiteral("store_card_star"));
        badge_layout->addWidget(star);
        auto *value = new QLabel(store_rules::number_text(rating), badge);
        value->setObjectName(QStringLiteral("store_card_rating_value"));
        value->setTextFormat(Qt::PlainText);
        badge_layout->addWidget(value);
        top->addWidget(badge, 0, Qt::AlignTop);
    }
    layout->addLayout(top);

    QLabel *description = _label(record_text(data, "description"), "store_card_description");
    description->setWordWrap(true);
    description->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    layout->addWidget(description, 1);

    // Tags and downloads.
    auto *tags = new QHBoxLayout();
    tags->setSpacing(6);
    const QString official = i18n::tr(QStringLiteral("store.tags.official"));
    const QString verified = i18n::tr(QStringLiteral("store.tags.verified"));
    for (const QString &tag : store_rules::shown_tags(data))
        tags->addWidget(_label(store_rules::tag_text(tag, official, verified), "store_card_tag"));
    tags->addStretch();
    tags->addWidget(_label(store_rules::downloads_text(data) + QLatin1Char(' ') +
                               i18n::tr(QStringLiteral("store.card.downloads")),
                           "store_card_downloads"));
    layout->addLayout(tags);
    layout->addSpacing(6);

    const double price = store_rules::number_field(data, "price");
    QString text;
    if (installed(data)) {
        action = Action::Installed;
        text = i18n::tr(QStringLiteral("store.card.installed"));
    } else if (price > 0) {
        action = Action::Priced;
        text = store_rules::price_text(price, i18n::tr(QStringLiteral("store.card.buy")));
    } else {
        action = Action::Install;
        text = i18n::tr(QStringLiteral("store.card.install"));
    }
    btn_action = new QPushButton(text, this);
    btn_action->setObjectName(QStringLiteral("store_card_action"));
    btn_action->setFixedHeight(38);
    btn_action->setProperty("installed", action == Action::Installed);
    btn_action->setAccessibleName(i18n::tr(QStringLiteral("a11y.store.action"))
                                      .replace(QStringLiteral("{action}"), text)
                                      .replace(QStringLiteral("{name}"), name));
    if (action == Action::Installed) {
        btn_action->setCursor(Qt::ArrowCursor);
    } else {
        btn_action->setCursor(Qt::PointingHandCursor);
        connect(btn_action, &QPushButton::clicked, this, &StoreCard::on_click);
    }
    layout->addWidget(btn_action);

    setAccessibleName(i18n::tr(QStringLiteral("a11y.store.card"))
                          .replace(QStringLiteral("{name}"), name)
                          .replace(QStringLiteral("{author}"), author));
}

QLabel *StoreCard::_label(const QString &text, const char *object_name)
{
    auto *label = new QLabel(this);
    label->setObjectName(QLatin1String(object_name));
    label->setTextFormat(Qt::PlainText); // catalogue text: markup is shown, never interpreted
    label->setText(text);
    return label;
}

void StoreCard::on_click()
{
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
}

QString StoreCard::style_sheet()
{
    return QStringLiteral(
               "QFrame#store_card_icon_box { background: qlineargradient(x1:0, y1:0, x2:0, y2:1,"
               " stop:0 #27272a, stop:1 #18181b); border-radius: 14px; border: 1px solid #27272a; }"
               "QLabel#store_card_name { color: white; font-weight: 700; font-size: 16px;"
               " background: transparent; }"
               "QLabel#store_card_author { color: %1; font-size: 12px; font-weight: 500;"
               " background: transparent; }"
               "QFrame#store_card_rating { background: rgba(251, 191, 36, 0.1); border-radius: 6px;"
               " border: 1px solid rgba(251, 191, 36, 0.2); }"
               "QLabel#store_card_star { color: #fbbf24; font-size: 10px; background: transparent;"
               " border: none; }"
               "QLabel#store_card_rating_value { color: #fbbf24; font-weight: bold; font-size: 11px;"
               " background: transparent; border: none; }"
               "QLabel#store_card_description { color: #a1a1aa; font-size: 13px; font-weight: 500;"
               " background: transparent; }"
               "QLabel#store_card_tag { color: #71717a; background: #27272a; padding: 3px 10px;"
               " border-radius: 6px; font-size: 10px; font-weight: 600; }"
               "QLabel#store_card_downloads { color: #52525b; font-size: 11px; font-weight: 600;"
               " background: transparent; }"
               "QPushButton#store_card_action[installed=\"false\"] { background: %2; color: white;"
               " font-weight: 700; border-radius: 8px; border: none; font-size: 12px; }"
               "QPushButton#store_card_action[installed=\"false\"]:hover { background: %3; }"
               "QPushButton#store_card_action[installed=\"true\"] { background: rgba(16, 185, 129, 0.1);"
               " color: #10b981; font-weight: 700; border-radius: 8px;"
               " border: 1px solid rgba(16, 185, 129, 0.3); font-size: 12px; }")
        .arg(Theme::TEXT_MUTED, Theme::ACCENT, Theme::ACCENT_HOVER);
}
