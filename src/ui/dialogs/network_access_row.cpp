/*
 * Builds the network switch row and guards it with a question. The toggle gets its opening state
 * before the handler is connected, so opening a dialog does not ask. Turning it on runs a modal
 * question, and a refusal sets it back silently. Nothing is stored here: the caller reads the
 * returned toggle, as the settings drawer does on save.
 */
#include "ui/dialogs/network_access_row.h"

#include "core/language_manager.h"
#include "ui/dialogs/modern_dialog.h"
#include "ui/theme.h"
#include "ui/widgets/modern_toggle.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QSignalBlocker>

ModernToggle *add_network_access_row(QBoxLayout *layout, QWidget *parent, bool on)
{
    auto *row = new QHBoxLayout();
    auto *texts = new QVBoxLayout();
    texts->setSpacing(2);
    auto *title = new QLabel(i18n::tr(QStringLiteral("services.network_access")), parent);
    title->setObjectName(QStringLiteral("network_access_label"));
    title->setWordWrap(true);
    title->setStyleSheet(
        QStringLiteral("color: %1; font-size: 13px; font-weight: 600; background: transparent;"
                       " border: none;")
            .arg(Theme::TEXT_MUTED));
    texts->addWidget(title);
    auto *description = new QLabel(i18n::tr(QStringLiteral("services.network_access_desc")), parent);
    description->setWordWrap(true);
    description->setStyleSheet(
        QStringLiteral("color: #71717a; font-size: 12px; background: transparent; border: none;"));
    texts->addWidget(description);
    row->addLayout(texts, 1);

    auto *toggle = new ModernToggle(on, {}, parent);
    toggle->setObjectName(QStringLiteral("network_access_toggle"));
    toggle->setAccessibleName(i18n::tr(QStringLiteral("services.network_access")));
    toggle->setAccessibleDescription(i18n::tr(QStringLiteral("services.network_access_desc")));
    title->setBuddy(toggle);
    row->addWidget(toggle, 0, Qt::AlignVCenter);
    layout->addLayout(row);

    // Asked when the user turns it on, not when the dialog opens with it on already.
    QPointer<ModernToggle> guarded(toggle);
    QObject::connect(toggle, &QCheckBox::toggled, toggle, [guarded](bool checked) {
        if (!checked || !guarded)
            return;
        // confirm runs its own event loop, in which the toggle can be destroyed, hence the guarded
        // pointer and the second check after the answer. The toggle is already on while the
        // question is open.
        const bool agreed = ModernDialog::confirm(
            guarded->window(), i18n::tr(QStringLiteral("services.network_access")),
            i18n::tr(QStringLiteral("services.network_access_risk")), QStringLiteral("warning"));
        if (!agreed && guarded) {
            // Blocked, the step back emits no toggled signal; code that needs the final state
            // reads isChecked().
            const QSignalBlocker quiet(guarded);
            guarded->setChecked(false);
        }
    });
    return toggle;
}
