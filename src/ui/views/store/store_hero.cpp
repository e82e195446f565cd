/*
 * Builds a fixed-height banner with a text column on the left and an icon on the right, over a
 * gradient from the theme's accent colour to its background. The constructor creates the labels
 * empty and ends by calling retranslate(), which fills them and can be called again after a
 * language change.
 */
#include "ui/views/store/store_hero.h"

#include "core/language_manager.h"
#include "ui/theme.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/modern_icon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

StoreHero::StoreHero(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("store_hero"));
    setFixedHeight(180);
    // QLabel derives from QFrame, so the object name in the first selector keeps the gradient and
    // border off the labels. Their transparent backgrounds let the banner show through.
    setStyleSheet(QStringLiteral("QFrame#store_hero { background: qlineargradient(x1:0, y1:0, x2:1, y2:1,"
                                 " stop:0 %1, stop:1 %2); border-radius: 20px;"
                                 " border: 1px solid rgba(255, 255, 255, 0.05); }"
                                 "QLabel#store_hero_title { color: white; font-size: 32px; font-weight: 800;"
                                 " background: transparent; }"
                                 "QLabel#store_hero_desc { color: rgba(255, 255, 255, 0.7); font-size: 15px;"
                                 " font-weight: 500; background: transparent; }")
                      .arg(Theme::ACCENT, Theme::BG));

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(50, 40, 50, 40);
    auto *column = new QVBoxLayout();
    column->setSpacing(10);
    lbl_title = new QLabel(this);
    lbl_title->setObjectName(QStringLiteral("store_hero_title"));
    lbl_desc = new QLabel(this);
    lbl_desc->setObjectName(QStringLiteral("store_hero_desc"));
    lbl_desc->setWordWrap(true);
    // Fixes where the description wraps, whatever the banner's width.
    lbl_desc->setFixedWidth(500);
    column->addWidget(lbl_title);
    column->addWidget(lbl_desc);
    // Takes up the spare height, keeping both texts at the top.
    column->addStretch();
    layout->addLayout(column);
    // Takes up the spare width, pushing the icon to the right margin.
    layout->addStretch();
    auto *bag =
        new ModernIcon(Icons::SHOPPING_BAG, QStringLiteral("rgba(255,255,255,0.15)"), 90, false, this);
    bag->setObjectName(QStringLiteral("store_hero_icon"));
    layout->addWidget(bag);
    // Has to follow the creation of both labels, since it writes to them.
    retranslate();
}

void StoreHero::retranslate()
{
    lbl_title->setText(i18n::tr(QStringLiteral("store.hero.title")));
    lbl_desc->setText(i18n::tr(QStringLiteral("store.hero.desc")));
}
