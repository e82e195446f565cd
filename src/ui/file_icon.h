#pragma once

#include <QIcon>
#include <QString>

// Icons from picture files (the window and notification-area pictures), kept at the sizes a desktop
// shows them rather than at the file's own size: a 512 x 512 picture decoded as it is holds 1 MiB
// for an icon drawn at 16 to 48 pixels, and the window system is sent that much for every window.
namespace file_icon {

// The standard icon sizes from 16 pixels up to `largest` (and never above the picture's own size),
// each scaled down smoothly from one decoding of the file. A file the image reader cannot size (or
// one that holds several pictures, such as an .ico) is handed to QIcon as it is. An unreadable file
// gives a null icon.
QIcon load(const QString &path, int largest);

// Largest sizes for the two uses: title bars, task bars and task switchers (16 to 64 pixels, 128 on
// dense screens); notification areas.
inline constexpr int window_largest = 128;
inline constexpr int tray_largest = 64;

} // namespace file_icon
