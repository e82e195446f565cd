#pragma once

#include <QImage>
#include <QRect>
#include <QString>

#include <optional>

class QWidget;

// Whether the window system blends translucent windows with what lies behind them. Without a
// compositor (a plain X11 window manager) a translucent pixel is shown with its alpha ignored: a
// half-transparent dim turns black and a transparent corner shows whatever was on the screen before.
// The dialogs then paint what lies behind them themselves, opaque.
namespace compositing {

// Asks the window system (on X11: is the compositing manager selection _NET_WM_CM_S<screen> owned?).
// Pinned by `force` when a test has pinned it.
bool active();

// The rule behind `active`: on X11 the selection decides; elsewhere (Windows, Wayland, the offscreen
// platform) windows are always composited.
bool decide(const QString &platform_name, bool x11_selection_owned);

// Pins the answer of `active` (std::nullopt asks the window system again). For tests.
void force(std::optional<bool> answer);

// What `window` shows under the screen rectangle `global`, as an image of that size: the window's
// own pixels where it covers the rectangle, transparent elsewhere.
QImage picture_under(QWidget *window, const QRect &global);

} // namespace compositing
