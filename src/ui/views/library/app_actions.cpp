/*
 * Shared construction, styling and behaviour for the install and uninstall buttons of library
 * entries. The factories set object names and a "deployed" property, and style_sheet selects on
 * exactly those, so names and selectors have to change together. Wiring the clicks is left to the
 * caller; uninstall then runs the whole dialogue, from the question to the refresh.
 */
#include "ui/views/library/app_actions.h"

#include "core/halvex_error.h"
#include "core/language_manager.h"
#include "core/manifest_manager.h"
#include "ui/dialogs/modern_confirm_dialog.h"
#include "ui/dialogs/modern_dialog.h"
#include "ui/theme.h"
#include "ui/views/library/library_rules.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/modern_icon.h"

#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace app_actions {

// The button stays enabled in both states; only the text, cursor and property differ. A caller
// makes the deployed one inert by not connecting its click.
QPushButton *action_button(QWidget *parent, const char *object_name, bool deployed, const QString &app_name)
{
    const QString text =
        i18n::tr(deployed ? QStringLiteral("library.installed") : QStringLiteral("library.install"));
    auto *button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(object_name));
    button->setProperty("deployed", deployed);
    button->setCursor(deployed ? Qt::ArrowCursor : Qt::PointingHandCursor);
    // The app name is filled in last, so a name that happens to contain "{action}" is left as it
    // is.
    button->setAccessibleName(i18n::tr(QStringLiteral("a11y.library.action"))
                                  .replace(QStringLiteral("{action}"), text)
                                  .replace(QStringLiteral("{name}"), app_name));
    return button;
}

QPushButton *uninstall_button(QWidget *parent, const char *object_name, int edge, int icon_size,
                              const QString &app_name)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(QLatin1String(object_name));
    button->setFixedSize(edge, edge);
    button->setCursor(Qt::PointingHandCursor);
    auto *layout = new QVBoxLayout(button);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *icon = new ModernIcon(Icons::TRASH, Theme::ERROR, icon_size, false, button);
    // Lets clicks and hovering pass through the icon to the button underneath, which would
    // otherwise miss them in its centre.
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(icon, 0, Qt::AlignCenter);
    button->setAccessibleName(
        i18n::tr(QStringLiteral("a11y.library.uninstall")).replace(QStringLiteral("{name}"), app_name));
    return button;
}

// Holds colours and borders only. Font sizes and corner radii come from the sheet of the widget
// that uses the buttons, as in AppCard::style_sheet.
QString style_sheet()
{
    return QStringLiteral(
               "QPushButton#app_card_action[deployed=\"false\"], "
               "QPushButton#app_row_action[deployed=\"false\"]"
               " { background: %1; color: white; font-weight: bold; border: none; }"
               "QPushButton#app_card_action[deployed=\"false\"]:hover,"
               " QPushButton#app_row_action[deployed=\"false\"]:hover { background: %2; }"
               "QPushButton#app_card_action[deployed=\"true\"], QPushButton#app_row_action[deployed=\"true\"]"
               " { background: rgba(16, 185, 129, 0.2); color: %3; font-weight: bold;"
               " border: 1px solid %3; }"
               "QPushButton#app_card_uninstall, QPushButton#app_row_uninstall"
               " { background: rgba(239, 68, 68, 0.1); border: 1px solid rgba(239, 68, 68, 0.3); }"
               "QPushButton#app_card_uninstall:hover, QPushButton#app_row_uninstall:hover"
               " { background: rgba(239, 68, 68, 0.2); border: 1px solid rgba(239, 68, 68, 0.5); }")
        .arg(Theme::ACCENT, Theme::ACCENT_HOVER, Theme::SUCCESS);
}

void uninstall(QWidget *window, const InstalledApp &app, std::function<void()> refresh_callback)
{
    // The folder and the message are copied out now, because app may belong to a card that no
    // longer exists when the lambda runs.
    const QString folder = record_text(app, "folder_name");
    const QString message = i18n::tr(QStringLiteral("library.uninstall.confirm")) + QStringLiteral("\n\n") +
                            library_rules::app_name(app);
    // Passing window as the context object cancels the call if the window is destroyed before the
    // event loop gets to it.
    QTimer::singleShot(0, window, [window, folder, message, refresh = std::move(refresh_callback)] {
        ModernConfirmDialog dialog(window, QStringLiteral("library.uninstall.title"), message,
                                   QStringLiteral("error"));
        if (dialog.exec() != QDialog::Accepted)
            return;
        // A HalvexError ends in an alert and goes no further; other exception types are not
        // handled here.
        try {
            ManifestManager::uninstall_app(folder);
        } catch (const HalvexError &error) {
            ModernDialog::alert(window, i18n::tr(QStringLiteral("dialogs.error")), error.message(),
                                QStringLiteral("error"));
        }
        // Reached after a failed removal too, so the list is brought up to date either way.
        // Cancelling returns earlier and skips it, and an empty callback is allowed.
        if (refresh)
            refresh();
    });
}

} // namespace app_actions
