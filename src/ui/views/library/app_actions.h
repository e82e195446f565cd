#pragma once

#include "core/records.h"

#include <QString>

#include <functional>

class QPushButton;
class QWidget;

// The two buttons that the library's cards and rows share, and what the uninstall button does.
namespace app_actions {

// The deploy button: "Deploy" (clickable) or, when a deployment of the app exists, the inert
// "Deployed". Its object name is `object_name`; the "deployed" property selects its look.
QPushButton *action_button(QWidget *parent, const char *object_name, bool deployed, const QString &app_name);

// The red square uninstall button with the trash icon.
QPushButton *uninstall_button(QWidget *parent, const char *object_name, int edge, int icon_size,
                              const QString &app_name);

// The looks of both buttons on cards and rows, for the sheet of the widget that holds them.
QString style_sheet();

// Asks on `window` whether to uninstall `app`; when confirmed removes its folder from the systems root
// and calls `refresh_callback`. A removal that fails is told with an error toast. The question is
// asked from the event loop once the caller has returned, so the card that asks may be replaced by a
// refresh meanwhile.
void uninstall(QWidget *window, const InstalledApp &app, std::function<void()> refresh_callback);

} // namespace app_actions
