/*
 * Builds a fixed-width column with a button per navigation entry and, below them, a block with the
 * user's name and role. A click on a button and a call to set_active end in the same handler,
 * which moves the checked mark and then emits nav_clicked. Buttons are looked up by route, while a
 * list beside them keeps the translation keys, so that the labels can be set again after a
 * language change.
 */
#include "ui/widgets/sidebar.h"

#include "core/language_manager.h"
#include "core/settings_manager.h"
#include "ui/routes.h"
#include "ui/theme.h"
#include "ui/widgets/nav_button.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

Sidebar::Sidebar(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("sidebar"));
    setFixedWidth(280);
    setStyleSheet(
        QStringLiteral("QFrame { background-color: %1; border-right: none; }").arg(Theme::BG_SIDEBAR));

    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(16, 24, 16, 24);
    layout_->setSpacing(8);

    bool stretched = false;
    // The stretch goes in once, before the first entry that asks for it, which pushes that entry
    // and all that follows to the bottom of the column.
    for (const routes::NavEntry &entry : routes::nav_entries()) {
        if (entry.after_stretch && !stretched) {
            layout_->addStretch();
            stretched = true;
        }
        add_nav(entry.route, entry.key, entry.icon);
    }
    build_user_block();
}

void Sidebar::add_nav(const QString &route, const QString &key, const QString &icon)
{
    const QString text = i18n::tr(key);
    auto *button = new NavButton(text, icon);
    button->setObjectName(QStringLiteral("nav_") + route);
    // The label is a child widget, so the button itself carries the name screen readers announce.
    button->setAccessibleName(text);
    // The route is captured by value, since the reference passed in may be gone by the time of the
    // click.
    connect(button, &QPushButton::clicked, this, [this, route] { on_click(route); });
    layout_->addWidget(button);
    buttons.insert(route, button);
    nav_items.append({route, key, icon});
}

void Sidebar::build_user_block()
{
    auto *block = new QFrame();
    block->setObjectName(QStringLiteral("user_block"));
    block->setStyleSheet(
        QStringLiteral("QFrame { background-color: %1; border-radius: 12px; }").arg(Theme::BG));
    auto *row = new QHBoxLayout(block);
    row->setContentsMargins(15, 12, 15, 12);

    const QString user = SettingsManager::get().get_user();
    const QString role = SettingsManager::get().get_role();

    auto *avatar = new QFrame();
    avatar->setObjectName(QStringLiteral("avatar"));
    // The radius of 16 below is half of this side, which turns the square into a circle.
    avatar->setFixedSize(32, 32);
    avatar->setStyleSheet(
        QStringLiteral("QFrame { background-color: %1; border-radius: 16px; }").arg(Theme::ACCENT));
    auto *avatar_layout = new QVBoxLayout(avatar);
    avatar_layout->setContentsMargins(0, 0, 0, 0);
    // The first character, kept whole when it needs two UTF-16 units.
    avatar_label = new QLabel(user.left(!user.isEmpty() && user.at(0).isHighSurrogate() ? 2 : 1));
    avatar_label->setObjectName(QStringLiteral("avatar_letter"));
    // Plain text keeps a `<` in the stored name from being read as markup.
    avatar_label->setTextFormat(Qt::PlainText);
    avatar_label->setAlignment(Qt::AlignCenter);
    avatar_label->setStyleSheet(QStringLiteral("color: white; font-weight: bold;"));
    avatar_layout->addWidget(avatar_label);

    user_label = new QLabel(user + QLatin1Char('\n') + role);
    user_label->setObjectName(QStringLiteral("user_info"));
    user_label->setTextFormat(Qt::PlainText);
    user_label->setStyleSheet(QStringLiteral("color: %1; font-size: 13px; font-weight: 500; border: none;"
                                             " margin-left: 8px;")
                                  .arg(Theme::TEXT_MUTED));

    row->addWidget(avatar);
    row->addWidget(user_label, 1);
    layout_->addWidget(block);
}

void Sidebar::on_click(const QString &route)
{
    // Clearing all buttons first leaves at most one checked. A click on the entry already checked
    // toggles it off before this runs, and the next step checks it again.
    for (NavButton *button : std::as_const(buttons))
        button->setChecked(false);
    if (NavButton *button = buttons.value(route))
        button->setChecked(true);
    emit nav_clicked(route);
}

void Sidebar::set_active(const QString &route)
{
    // This emits nav_clicked too, so a slot connected directly to that signal must not call it for
    // a known route, or the two would call each other without end.
    if (buttons.contains(route))
        on_click(route);
}

void Sidebar::retranslate_ui()
{
    // add_nav fills the list and the hash together, so each item finds its button here.
    for (const NavItem &item : std::as_const(nav_items)) {
        const QString text = i18n::tr(item.key);
        NavButton *button = buttons.value(item.route);
        button->lbl->setText(text);
        button->setAccessibleName(text);
    }
}
