#include "ui/views/library/app_card.h"

#include "core/language_manager.h"
#include "ui/theme.h"
#include "ui/views/library/app_actions.h"
#include "ui/views/library/library_rules.h"
#include "ui/widgets/modern_icon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

AppCard::AppCard(const InstalledApp &data_, std::function<void()> refresh_callback, bool deployed,
                 QWidget *parent)
    : HoverCard(parent), data(data_), _refresh_callback(std::move(refresh_callback))
{
    setObjectName(QStringLiteral("app_card"));
    setFixedHeight(140);
    setMinimumWidth(320);
    setCursor(Qt::PointingHandCursor);
    const QString name = library_rules::app_name(data);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(20);

    auto *icon_box = new QFrame(this);
    icon_box->setObjectName(QStringLiteral("app_card_icon_box"));
    icon_box->setFixedSize(60, 60);
    auto *icon_layout = new QVBoxLayout(icon_box);
    icon_layout->setContentsMargins(0, 0, 0, 0);
    auto *icon = new ModernIcon(library_rules::category_icon(data), Theme::ACCENT, 28, false, icon_box);
    icon->setObjectName(QStringLiteral("app_icon"));
    icon_layout->addWidget(icon, 0, Qt::AlignCenter);
    layout->addWidget(icon_box);

    auto *texts = new QVBoxLayout();
    texts->setSpacing(6);
    texts->setAlignment(Qt::AlignVCenter);
    auto *lbl_name = new QLabel(this);
    lbl_name->setObjectName(QStringLiteral("app_card_name"));
    lbl_name->setTextFormat(Qt::PlainText);
    lbl_name->setText(name);
    auto *lbl_description = new QLabel(this);
    lbl_description->setObjectName(QStringLiteral("app_card_description"));
    lbl_description->setTextFormat(Qt::PlainText);
    lbl_description->setText(library_rules::app_description(data));
    lbl_description->setWordWrap(true);
    texts->addWidget(lbl_name);
    texts->addWidget(lbl_description);
    layout->addLayout(texts, 1);

    btn_action = app_actions::action_button(this, "app_card_action", deployed, name);
    btn_action->setFixedSize(110, 38);
    if (!deployed)
        connect(btn_action, &QPushButton::clicked, this, &AppCard::install);
    layout->addWidget(btn_action);

    btn_uninstall = app_actions::uninstall_button(this, "app_card_uninstall", 38, 18, name);
    connect(btn_uninstall, &QPushButton::clicked, this, &AppCard::uninstall);
    layout->addWidget(btn_uninstall);

    setAccessibleName(i18n::tr(QStringLiteral("a11y.library.card")).replace(QStringLiteral("{name}"), name));
}

void AppCard::install()
{
    emit deploy_requested(library_rules::source_name(data));
}

void AppCard::uninstall()
{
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
        painter.setPen(QPen(border_color(), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 16, 16);
    }
}

QString AppCard::style_sheet()
{
    return QStringLiteral("AppCard { background: transparent; border: none; }"
                          "QFrame#app_card_icon_box { background: #18181b; border-radius: 16px;"
                          " border: 1px solid #27272a; }"
                          "QLabel#app_card_name { color: white; font-weight: 700; font-size: 16px;"
                          " background: transparent; }"
                          "QLabel#app_card_description { color: %1; font-size: 13px; font-weight: 500;"
                          " background: transparent; }"
                          "QPushButton#app_card_action { font-size: 13px; border-radius: 8px; }"
                          "QPushButton#app_card_uninstall { border-radius: 8px; }")
        .arg(Theme::TEXT_MUTED);
}
