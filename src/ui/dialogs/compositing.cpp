/*
 * Tells dialogs whether translucent windows are blended, and supplies the picture to paint when
 * they are not. active returns a pinned answer first, and otherwise queries the X server over Qt's
 * own connection on the xcb platform only. picture_under is independent of that answer and works
 * from the widget's own rendering.
 */
#include "ui/dialogs/compositing.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace compositing {

namespace {

std::optional<bool> forced;

// XCB replies are allocated with malloc, so they are released with free rather than delete.
template <typename T> using XcbReply = std::unique_ptr<T, decltype(&std::free)>;

// The compositing manager of the X screen this program uses owns the selection _NET_WM_CM_S<screen>.
bool x11_selection_owned(xcb_connection_t *connection)
{
    int screen = 0;
    char *host = nullptr;
    int display = 0;
    // A null name makes XCB read the DISPLAY variable: ":0.1" gives screen 1 and the selection
    // _NET_WM_CM_S1. If parsing fails, screen 0 is assumed.
    if (xcb_parse_display(nullptr, &host, &display, &screen))
        std::free(host);
    else
        screen = 0;
    const QByteArray name = QByteArrayLiteral("_NET_WM_CM_S") + QByteArray::number(screen);
    const XcbReply<xcb_intern_atom_reply_t> atom(
        xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 1, static_cast<uint16_t>(name.size()), name.constData()),
            nullptr),
        &std::free);
    // An atom that does not exist yet was never owned.
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return false;
    const XcbReply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr),
        &std::free);
    return owner && owner->owner != XCB_NONE;
}

} // namespace

bool decide(const QString &platform_name, bool x11_selection_owned)
{
    if (platform_name == QLatin1String("xcb"))
        return x11_selection_owned;
    return true;
}

bool active()
{
    if (forced)
        return *forced;
    const QString platform = QGuiApplication::platformName();
    // Other platforms have no X selection; decide ignores the second argument for them.
    if (platform != QLatin1String("xcb"))
        return decide(platform, false);
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    // Nobody to ask: keep the translucent look.
    if (!connection)
        return true;
    return decide(platform, x11_selection_owned(connection));
}

void force(std::optional<bool> answer)
{
    forced = answer;
}

QImage picture_under(QWidget *window, const QRect &global)
{
    const qreal ratio = window ? window->devicePixelRatioF() : 1.0;
    QImage picture(global.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    if (!window)
        return picture;
    // Converted to window coordinates and clipped. A 200 by 200 rectangle starting 50 left of and
    // above a larger window becomes (-50, -50) and keeps the 150 by 150 part from (0, 0).
    const QRect covered =
        QRect(window->mapFromGlobal(global.topLeft()), global.size()).intersected(window->rect());
    if (covered.isEmpty())
        return picture;
    QPainter painter(&picture);
    // The offset puts the clipped part back in its place, (50, 50) in that example. grab renders
    // the window's widgets, so other windows lying over it do not appear.
    painter.drawPixmap(covered.topLeft() - window->mapFromGlobal(global.topLeft()), window->grab(covered));
    return picture;
}

} // namespace compositing
