/*
 * Builds a question card from a translation key, a message and a kind, and leaves running it to
 * the caller. The kind is first reduced to one the kit knows; its colour and icon then drive the
 * disc and the confirm button, so the parts match. The message goes into the body and the two
 * buttons into a separate footer, wired to accept and reject. The height is fitted last, once the
 * content is in place.
 */
#include "ui/dialogs/modern_confirm_dialog.h"

#include "core/language_manager.h"
#include "ui/dialogs/message_kind.h"
#include "ui/theme.h"
#include "ui/widgets/icon_disc.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/modern_icon.h"

#include <QColor>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// title_key is looked up in the translations, while msg is shown as given, so a caller translates
// it beforehand.
ModernConfirmDialog::ModernConfirmDialog(QWidget *parent, const QString &title_key, const QString &msg,
                                         const QString &type)
    : BaseModal(parent, i18n::tr(title_key), dialog_width, 0)
{
    setObjectName(QStringLiteral("ModernConfirmDialog"));
    // "success" asks like "info"; an error asks before something is thrown away.
    const QString kind =
        type == QLatin1String("success") ? QStringLiteral("info") : message_kind::normalised(type);
    // Taken from the reduced kind, not from type: "success" would otherwise bring its own colour,
    // and here it gets the colour and icon of "info".
    accent = message_kind::colour(kind);
    icon = kind == QLatin1String("error") ? Icons::TRASH : message_kind::icon(kind);

    auto *column = new QVBoxLayout();
    column->setContentsMargins(40, 20, 40, 30);
    column->setSpacing(20);

    auto *disc = new IconDisc(icon, accent, 60, 28, QStringLiteral("#18181b"), Theme::BORDER, body);
    disc->setObjectName(QStringLiteral("ConfirmIconDisc"));
    disc->icon()->setObjectName(QStringLiteral("ConfirmIcon"));
    column->addWidget(disc, 0, Qt::AlignHCenter);

    auto *label = new QLabel(msg, body);
    label->setObjectName(QStringLiteral("ConfirmMessage"));
    // Plain text keeps characters such as & in a message literal; by default Qt guesses whether a
    // text is rich text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(
        QStringLiteral("color: #e4e4e7; font-size: 14px; font-weight: 500; background: transparent;"));
    column->addWidget(label);
    add_layout(column);

    auto *footer = new QFrame(container);
    footer->setObjectName(QStringLiteral("ConfirmFooter"));
    footer->setFixedHeight(80);
    // The selector matches the object name set above and keeps the top line off the buttons
    // inside; a renamed frame loses the style.
    footer->setStyleSheet(
        QStringLiteral("#ConfirmFooter { background: transparent; border: none; border-top: 1px solid %1; }")
            .arg(Theme::BORDER));
    auto *footer_layout = new QHBoxLayout(footer);
    footer_layout->setContentsMargins(30, 0, 30, 0);
    footer_layout->setSpacing(15);

    auto *cancel = new QPushButton(i18n::tr(QStringLiteral("dialogs.cancel")), footer);
    cancel->setObjectName(QStringLiteral("ConfirmCancel"));
    cancel->setFixedHeight(40);
    cancel->setCursor(Qt::PointingHandCursor);
    cancel->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px "
                                         "solid %2; border-radius: 8px;"
                                         " font-weight: 600; padding: 0px 20px; }"
                                         "QPushButton:hover { background-color: %2; color: white; }")
                              .arg(Theme::TEXT_MUTED, Theme::BORDER));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Split into channels because the hover colour needs an alpha: an accent of #ff8000 gives
    // rgba(255, 128, 0, 0.9).
    const QColor hover(accent);
    auto *confirm = new QPushButton(i18n::tr(QStringLiteral("dialogs.yes")), footer);
    confirm->setObjectName(QStringLiteral("ConfirmYes"));
    confirm->setFixedHeight(40);
    confirm->setCursor(Qt::PointingHandCursor);
    confirm->setStyleSheet(
        QStringLiteral("QPushButton { background-color: %1; color: white; border: none; border-radius: 8px;"
                       " font-weight: 700; padding: 0px 20px; }"
                       "QPushButton:hover { background-color: rgba(%2, %3, %4, 0.9); }")
            .arg(accent)
            .arg(hover.red())
            .arg(hover.green())
            .arg(hover.blue()));
    connect(confirm, &QPushButton::clicked, this, &QDialog::accept);

    footer_layout->addWidget(cancel, 1);
    footer_layout->addWidget(confirm, 1);
    set_footer(footer);

    // The card's height follows its content, so a long message never runs into the buttons.
    fit_height_to_content();
}
