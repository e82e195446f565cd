/*
 * Shows messages and yes/no questions in one card layout, with static ways in. show_alert and
 * confirm build the dialog on the stack and block in exec until it closes; alert builds no dialog
 * and leaves the message to a toast. The constructor fills the body with icon and text, chooses
 * the buttons by confirm_mode and fits the height last. The buttons only end the dialog, and
 * confirm turns the result into a bool.
 */
#include "ui/dialogs/modern_dialog.h"

#include "core/language_manager.h"
#include "ui/dialogs/message_kind.h"
#include "ui/dialogs/toast.h"
#include "ui/theme.h"
#include "ui/widgets/icon_disc.h"
#include "ui/widgets/modern_icon.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// The title and button texts are shown as given, not looked up as keys; the static entry points
// translate the button texts before passing them. An unknown icon_type needs no check here, since
// message_kind falls back to "info" for both colour and icon.
ModernDialog::ModernDialog(const QString &title, const QString &message, const QString &icon_type,
                           bool confirm_mode, QWidget *parent, const QString &ok_text,
                           const QString &cancel_text)
    : BaseModal(parent, title, dialog_width, dialog_height)
{
    setObjectName(QStringLiteral("ModernDialog"));
    const QString colour = message_kind::colour(icon_type);

    auto *row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(20);

    auto *disc = IconDisc::tinted(message_kind::icon(icon_type), colour, 48, 24, body);
    disc->setObjectName(QStringLiteral("DialogIconDisc"));
    disc->icon()->setObjectName(QStringLiteral("DialogIcon"));
    row->addWidget(disc, 0, Qt::AlignVCenter);

    auto *label = new QLabel(message, body);
    label->setObjectName(QStringLiteral("DialogMessage"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setStyleSheet(
        QStringLiteral("color: %1; font-size: 14px; font-weight: 500; background: transparent;")
            .arg(Theme::TEXT_MUTED));
    row->addWidget(label, 1);
    add_layout(row);

    auto *footer = new QFrame(container);
    footer->setObjectName(QStringLiteral("DialogFooter"));
    footer->setFixedHeight(60);
    footer->setStyleSheet(QStringLiteral("#DialogFooter { background: transparent; border: none; }"));
    auto *footer_layout = new QHBoxLayout(footer);
    footer_layout->setContentsMargins(20, 0, 20, 0);
    footer_layout->addStretch();

    // The ok buttons of both branches share the name DialogOk, so a lookup by object name works in
    // either mode.
    if (confirm_mode) {
        auto *cancel = new QPushButton(cancel_text, footer);
        cancel->setObjectName(QStringLiteral("DialogCancel"));
        cancel->setCursor(Qt::PointingHandCursor);
        cancel->setStyleSheet(
            QStringLiteral(
                "QPushButton { background: transparent; color: %1; border: none; border-radius: 6px;"
                " font-weight: bold; padding: 8px 16px; }"
                "QPushButton:hover { color: white; background-color: %2; }")
                .arg(Theme::TEXT_MUTED, Theme::BORDER));
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        footer_layout->addWidget(cancel);

        auto *ok = new QPushButton(ok_text, footer);
        ok->setObjectName(QStringLiteral("DialogOk"));
        ok->setCursor(Qt::PointingHandCursor);
        ok->setStyleSheet(
            QStringLiteral("QPushButton { background-color: %1; color: white; border-radius: 6px;"
                           " font-weight: bold; border: none; padding: 8px 20px; }"
                           "QPushButton:hover { background-color: %2; }")
                .arg(Theme::ACCENT, Theme::ACCENT_HOVER));
        connect(ok, &QPushButton::clicked, this, &QDialog::accept);
        footer_layout->addWidget(ok);
    } else {
        // Accepts as well, but show_alert drops the result, so there it makes no difference how
        // the dialog was closed.
        auto *ok = new QPushButton(ok_text, footer);
        ok->setObjectName(QStringLiteral("DialogOk"));
        ok->setCursor(Qt::ArrowCursor);
        ok->setStyleSheet(
            QStringLiteral(
                "QPushButton { background-color: %1; color: white; border-radius: 6px; font-weight: bold;"
                " border: none; padding: 8px 20px; }"
                "QPushButton:hover { background-color: #3f3f46; }")
                .arg(Theme::BORDER));
        connect(ok, &QPushButton::clicked, this, &QDialog::accept);
        footer_layout->addWidget(ok);
    }
    set_footer(footer);

    // A long message wraps onto more lines than the usual height holds: the card grows with it
    // rather than cut the text off.
    setMinimumHeight(0);
    // QWIDGETSIZE_MAX is Qt's value for no upper limit. Both bounds are lifted before the fit, as
    // a height fixed earlier would hold the card at its old size.
    setMaximumHeight(QWIDGETSIZE_MAX);
    fit_height_to_content(dialog_height);
}

// Does nothing without a parent, because a toast is drawn inside a window. The toast shows itself
// and is deleted when it closes, or goes with its parent if that is destroyed first; hence no
// pointer is kept.
void ModernDialog::alert(QWidget *parent, const QString & /*title*/, const QString &message,
                         const QString &type)
{
    if (!parent)
        return;
    new Toast(parent, message, type);
}

// Blocks in a nested event loop, so timers and other events still run while the dialog is open.
// cancel_text stays at its default, which is not displayed when confirm_mode is false.
void ModernDialog::show_alert(QWidget *parent, const QString &title, const QString &message,
                              const QString &type)
{
    ModernDialog dialog(title, message, type, false, parent, i18n::tr(QStringLiteral("dialogs.ok")));
    dialog.exec();
}

// A question dismissed without an answer, for instance with Escape, ends exec with a result other
// than Accepted and so counts as a refusal.
bool ModernDialog::confirm(QWidget *parent, const QString &title, const QString &message, const QString &type)
{
    ModernDialog dialog(title, message, type, true, parent, i18n::tr(QStringLiteral("dialogs.yes")),
                        i18n::tr(QStringLiteral("dialogs.no")));
    return dialog.exec() == QDialog::Accepted;
}
