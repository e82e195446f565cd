/*
 * Offers the store's categories as a row of checkable buttons in an exclusive group, where
 * checking one unchecks the one before. A click leaves as filter_changed with the key captured for
 * that button, while set_current changes the checked state without a signal from this class. The
 * hash of buttons by key serves the lookups and the renewal of the texts after a language change.
 */
#include "ui/views/store/category_filter.h"

#include "core/language_manager.h"
#include "ui/theme.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>

CategoryFilter::CategoryFilter(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("category_filter"));
    setFixedHeight(40);
    // The transparent border takes the same pixel as the coloured one of the checked state, so a
    // button keeps its size when it is checked.
    setStyleSheet(QStringLiteral("QFrame#category_filter { background: transparent; border: none; }"
                                 "QPushButton { color: %1; background: rgba(255, 255, 255, 0.05);"
                                 " border: 1px solid transparent; border-radius: 16px; padding: 0px 16px;"
                                 " font-weight: 600; font-size: 13px; }"
                                 "QPushButton:hover { background: rgba(255, 255, 255, 0.1); color: white; }"
                                 "QPushButton:checked { background: %2; color: white;"
                                 " border: 1px solid %2; }")
                      .arg(Theme::TEXT_MUTED, Theme::ACCENT));
    setAccessibleName(i18n::tr(QStringLiteral("a11y.store.filters")));

    _layout = new QHBoxLayout(this);
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(10);
    _layout->setAlignment(Qt::AlignRight);
    _group = new QButtonGroup(this);
    _group->setExclusive(true);

    add_btn(QStringLiteral("all"), QStringLiteral("store.filter.all"), true);
    add_btn(QStringLiteral("web"), QStringLiteral("store.filter.web"));
    add_btn(QStringLiteral("database"), QStringLiteral("store.filter.database"));
    add_btn(QStringLiteral("tool"), QStringLiteral("store.filter.tool"));
}

void CategoryFilter::add_btn(const QString &key, const QString &tr_key, bool checked)
{
    auto *button = new QPushButton(i18n::tr(tr_key), this);
    button->setObjectName(QStringLiteral("filter_") + key);
    button->setCheckable(true);
    button->setChecked(checked);
    // Half of 32 is the sheet's radius of 16, which makes the ends round.
    button->setFixedHeight(32);
    button->setCursor(Qt::PointingHandCursor);
    button->setProperty("tr_key", tr_key);
    // Needs the text set above, as the accessible name is built from it.
    _name_for_screen_readers(button);
    // clicked comes from the user and not from setChecked, so a receiver may call set_current
    // without starting a loop. Clicking the button that is already checked reports its key again.
    connect(button, &QPushButton::clicked, this, [this, key] { emit filter_changed(key); });
    _group->addButton(button);
    _layout->addWidget(button);
    buttons.insert(key, button);
}

void CategoryFilter::retranslate()
{
    setAccessibleName(i18n::tr(QStringLiteral("a11y.store.filters")));
    for (QPushButton *button : std::as_const(buttons)) {
        button->setText(i18n::tr(button->property("tr_key").toString()));
        _name_for_screen_readers(button);
    }
}

void CategoryFilter::set_current(const QString &key)
{
    // An unknown key yields a null pointer and leaves the selection as it was.
    if (QPushButton *button = buttons.value(key))
        button->setChecked(true);
}

QString CategoryFilter::current() const
{
    // The hash has no fixed order, which doesn't matter here since the group holds at most one
    // checked button.
    for (auto it = buttons.cbegin(); it != buttons.cend(); ++it) {
        if (it.value()->isChecked())
            return it.key();
    }
    return {};
}

void CategoryFilter::_name_for_screen_readers(QPushButton *button)
{
    // The placeholder is filled after translation, so each language can put the name where its
    // sentence needs it.
    button->setAccessibleName(
        i18n::tr(QStringLiteral("a11y.store.filter")).replace(QStringLiteral("{name}"), button->text()));
}
