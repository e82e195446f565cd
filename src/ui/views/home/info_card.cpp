/*
 * A fixed-height dashboard card whose widgets are built once in the constructor and changed
 * afterwards through update_data. The value and sub-line are kept in two places, the labels and
 * the accessible description, and both are written together. The bar is optional, so its pointer
 * doubles as the flag for whether progress can be shown.
 */
#include "ui/views/home/info_card.h"

#include "ui/theme.h"
#include "ui/widgets/icon_disc.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The style passed in must end with a semicolon, because another declaration is appended to it.
// Plain text format keeps markup in a value from being interpreted.
QLabel *plain_label(const QString &text, const QString &style, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(style + QStringLiteral(" background: transparent;"));
    return label;
}

} // namespace

InfoCard::InfoCard(const QString &title, const QString &value, const QString &sub, const QString &icon,
                   const QString &color, bool has_bar, QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("InfoCard"));
    setFixedHeight(140);
    // The selector matches the object name set above, which keeps the card's background and radius
    // off the child widgets.
    setStyleSheet(
        QStringLiteral("#InfoCard { background-color: %1; border-radius: 12px; }").arg(Theme::BG_CARD));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(8);

    auto *head = new QHBoxLayout();
    head->setContentsMargins(0, 0, 0, 0);
    head->setSpacing(10);
    auto *disc = IconDisc::tinted(icon, color, 32, 16, this);
    disc->setObjectName(QStringLiteral("card_disc"));
    head->addWidget(disc);
    lbl_title = plain_label(
        title, QStringLiteral("color: %1; font-size: 13px; font-weight: 500;").arg(Theme::TEXT_MUTED), this);
    lbl_title->setObjectName(QStringLiteral("card_title"));
    head->addWidget(lbl_title);
    head->addStretch();
    layout->addLayout(head);
    // This stretch takes the spare height, so the heading stays at the top and the figures sit at
    // the bottom.
    layout->addStretch();

    lbl_val = plain_label(value, QStringLiteral("color: white; font-size: 24px; font-weight: 600;"), this);
    lbl_val->setObjectName(QStringLiteral("card_value"));
    layout->addWidget(lbl_val);
    lbl_sub =
        plain_label(sub, QStringLiteral("color: %1; font-size: 12px; font-weight: 500;").arg(color), this);
    lbl_sub->setObjectName(QStringLiteral("card_sub"));
    layout->addWidget(lbl_sub);

    if (has_bar) {
        layout->addSpacing(4);
        bar = new QProgressBar(this);
        bar->setObjectName(QStringLiteral("card_bar"));
        bar->setFixedHeight(3);
        bar->setTextVisible(false);
        // The range lets a percentage be used as the bar's value without scaling. The bar stays
        // empty until the first update_data.
        bar->setRange(0, 100);
        bar->setValue(0);
        bar->setStyleSheet(
            QStringLiteral("QProgressBar { background-color: %1; border: none; border-radius: 1px; }"
                           "QProgressBar::chunk { background-color: %2; border-radius: 1px; }")
                .arg(Theme::BORDER, color));
        layout->addWidget(bar);
    }
    // Screen readers get the figures from this description, so update_data has to set it again
    // whenever the labels change.
    setAccessibleDescription(value + QStringLiteral(", ") + sub);
}

void InfoCard::update_data(const QString &value, const QString &sub, std::optional<double> progress)
{
    lbl_val->setText(value);
    lbl_sub->setText(sub);
    setAccessibleDescription(value + QStringLiteral(", ") + sub);
    // The fraction is dropped, not rounded: 49.9 shows as 49. QProgressBar ignores a value outside
    // its range, so the bar would then keep its previous position.
    if (bar && progress)
        bar->setValue(static_cast<int>(std::trunc(*progress)));
}
