/*
 * Shows a centred message panel with two looks, empty and loading, chosen by one flag. The
 * constructor builds the widgets once; set_loading stores the flag and calls retranslate, which
 * derives both the texts and the visibility from it. A language change therefore keeps the look
 * that was showing.
 */
#include "ui/views/store/empty_state.h"

#include "core/language_manager.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/modern_icon.h"

#include <QLabel>
#include <QVBoxLayout>

EmptyState::EmptyState(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("empty_state"));
    setStyleSheet(QStringLiteral("QFrame#empty_state { background: transparent; border: none; }"
                                 "QFrame#empty_state_circle { background: rgba(255, 255, 255, 0.03);"
                                 " border-radius: 40px; border: 1px solid rgba(255, 255, 255, 0.05); }"
                                 "QLabel#empty_state_message { color: white; font-size: 18px;"
                                 " font-weight: 700; background: transparent; }"
                                 "QLabel#empty_state_hint { color: #71717a; font-size: 14px;"
                                 " font-weight: 500; background: transparent; }"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 60, 0, 60);
    layout->setSpacing(15);
    layout->setAlignment(Qt::AlignCenter);

    // Kept as a member because retranslate hides it while loading; the icon is its child and goes
    // with it.
    auto *circle = _circle = new QFrame(this);
    circle->setObjectName(QStringLiteral("empty_state_circle"));
    // 80 is twice the sheet's radius of 40, which makes the frame a circle.
    circle->setFixedSize(80, 80);
    auto *circle_layout = new QVBoxLayout(circle);
    circle_layout->setContentsMargins(0, 0, 0, 0);
    auto *icon = new ModernIcon(Icons::ALERT, QStringLiteral("#52525b"), 32, false, circle);
    icon->setObjectName(QStringLiteral("empty_state_icon"));
    circle_layout->addWidget(icon, 0, Qt::AlignCenter);
    layout->addWidget(circle, 0, Qt::AlignCenter);

    lbl_message = new QLabel(this);
    lbl_message->setObjectName(QStringLiteral("empty_state_message"));
    lbl_message->setAlignment(Qt::AlignCenter);
    layout->addWidget(lbl_message, 0, Qt::AlignCenter);
    lbl_hint = new QLabel(this);
    lbl_hint->setObjectName(QStringLiteral("empty_state_hint"));
    lbl_hint->setAlignment(Qt::AlignCenter);
    layout->addWidget(lbl_hint, 0, Qt::AlignCenter);
    // Comes last since it writes to both labels and the circle. The flag is still false, so the
    // panel starts with the empty look.
    retranslate();
}

void EmptyState::retranslate()
{
    lbl_message->setText(
        i18n::tr(_loading ? QStringLiteral("store.loading") : QStringLiteral("store.empty_state")));
    lbl_hint->setText(_loading ? QString() : i18n::tr(QStringLiteral("store.empty_desc")));
    // Hidden widgets take no room in the layout, so the loading message is centred by itself.
    _circle->setVisible(!_loading);
    lbl_hint->setVisible(!_loading);
}

void EmptyState::set_loading(bool loading)
{
    _loading = loading;
    retranslate();
}
