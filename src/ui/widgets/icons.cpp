/*
 * Holds the icons' path strings and a table that pairs each with its name. ModernIcon puts a
 * string unchanged, apart from escaping, into the d attribute of a small SVG document, so each has
 * to remain valid path data. Adjacent literals join without a separator, so a string may be split
 * only where the next piece starts with a command letter or a minus sign. Outline icons get a
 * 1.5-unit stroke with round caps and joins; filled ones use the even-odd rule.
 */
#include "ui/widgets/icons.h"

// clang-format off
const QString Icons::HOME = QStringLiteral(
    "M2.5 11L12 3l9.5 8M5 9v11h4.5v-6h5v6H19V9");
// Three boxes 5.5 units high, 6.25 apart. Each "h.01" is a line too short to see by itself; the
// round caps of the stroke turn it into a dot 1.5 units wide. The dots sit at mid-height: the
// first box runs from 3 to 8.5, its dot is at 5.75.
const QString Icons::SERVER = QStringLiteral(
    "M5 3h14a2 2 0 0 1 2 2v1.5a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2V5a2 2 0 0 1 2-2z"
    "M5 9.25h14a2 2 0 0 1 2 2v1.5a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2v-1.5a2 2 0 0 1 2-2z"
    "M5 15.5h14a2 2 0 0 1 2 2V19a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2v-1.5a2 2 0 0 1 2-2z"
    "M6.75 5.75h.01M6.75 12h.01M6.75 18.25h.01");
const QString Icons::CPU = QStringLiteral(
    "M7 5h10a2 2 0 0 1 2 2v10a2 2 0 0 1-2 2H7a2 2 0 0 1-2-2V7a2 2 0 0 1 2-2z"
    "M9.5 9.5h5v5h-5z"
    "M9.5 2v3M14.5 2v3M9.5 19v3M14.5 19v3M2 9.5h3M2 14.5h3M19 9.5h3M19 14.5h3");
const QString Icons::RAM = QStringLiteral(
    "M3.5 6h17A1.5 1.5 0 0 1 22 7.5v8a1.5 1.5 0 0 1-1.5 1.5h-17A1.5 1.5 0 0 1 2 15.5v-8A1.5 1.5 0 0 1 3.5 6z"
    "M6.5 17v-3.5M10.5 17v-3.5M14.5 17v-3.5M18.5 17v-3.5");
const QString Icons::TERMINAL = QStringLiteral(
    "M5 7l5 5-5 5M12.5 17.5H19");
const QString Icons::BOOK = QStringLiteral(
    "M19 3H7.5A2.5 2.5 0 0 0 5 5.5v13A2.5 2.5 0 0 0 7.5 21H19z"
    "M5 18.5A2.5 2.5 0 0 1 7.5 16H19M10 3v6.5l2-1.5 2 1.5V3");
// ModernIcon recognises this path by its first four characters and then picks the 512 grid and a
// solid fill. Writing the same point as "M 464" would draw it as an outline on the 24 grid, mostly
// outside the view. The last subpath, a circle of radius 74 around (256, 256), becomes the hole
// through the even-odd rule.
const QString Icons::SETTINGS = QStringLiteral(
    "M464 234L464 278L416.34 298.96A166 166 0 0 1 399.76 339L418.63 387.52L387.52 418.63L339 399.76"
    "A166 166 0 0 1 298.96 416.34L278 464L234 464L213.04 416.34A166 166 0 0 1 173 399.76L124.48 418.63"
    "L93.37 387.52L112.24 339A166 166 0 0 1 95.66 298.96L48 278L48 234L95.66 213.04A166 166 0 0 1 112.24 173"
    "L93.37 124.48L124.48 93.37L173 112.24A166 166 0 0 1 213.04 95.66L234 48L278 48L298.96 95.66"
    "A166 166 0 0 1 339 112.24L387.52 93.37L418.63 124.48L399.76 173A166 166 0 0 1 416.34 213.04Z"
    "M330 256A74 74 0 1 0 182 256A74 74 0 1 0 330 256Z");
const QString Icons::ACTIVITY = QStringLiteral(
    "M2 12h4.5l2-5 3.5 11 3-9 1.5 3H22");
const QString Icons::CLOSE = QStringLiteral(
    "M5.47 6.53L6.53 5.47 12 10.94l5.47-5.47 1.06 1.06L13.06 12l5.47 5.47-1.06 1.06L12 13.06l-5.47 5.47"
    "-1.06-1.06L10.94 12z");
// The window buttons' shapes lie on multiples of 1.5 grid units, so at the title bar's 16 px every
// edge falls on a whole pixel.
const QString Icons::MIN = QStringLiteral(
    "M6 10.5h12V12H6z");
// A 12-unit square with a 9-unit square cut out by the even-odd rule. The frame left is 1.5 units
// thick, which is 1.5 x 16 / 24 = 1 pixel at 16 px.
const QString Icons::MAX = QStringLiteral(
    "M6 6h12v12H6zM7.5 7.5v9h9v-9z");
// The front window is a frame like MAX; the back one is only the strip that shows behind it. The
// strip stops at the front frame's edges, since an overlap would be cut out by the even-odd rule.
const QString Icons::RESTORE = QStringLiteral(
    "M4.5 9H15v10.5H4.5zM6 10.5V18h7.5v-7.5z"
    "M9 9V4.5h10.5V15H15v-1.5h3V6h-7.5v3z");
const QString Icons::PLAY = QStringLiteral(
    "M7 4.75v14.5L19 12z");
const QString Icons::STOP = QStringLiteral(
    "M7.5 6h9A1.5 1.5 0 0 1 18 7.5v9a1.5 1.5 0 0 1-1.5 1.5h-9A1.5 1.5 0 0 1 6 16.5v-9A1.5 1.5 0 0 1 7.5 6z");
// The second line is the first turned by half a circle around (12, 12), so each point (x, y) has a
// partner (24 - x, 24 - y): 4.95 9.43 becomes 19.05 14.57. Change both together.
const QString Icons::REFRESH = QStringLiteral(
    "M4.95 9.43A7.5 7.5 0 0 1 18.8 8.83M19.73 5.77L18.8 8.83L15.85 7.58"
    "M19.05 14.57A7.5 7.5 0 0 1 5.2 15.17M4.27 18.23L5.2 15.17L8.15 16.42");
const QString Icons::LINK = QStringLiteral(
    "M9.77 18.9L13.3 15.37A3.3 3.3 0 0 0 8.63 10.7L5.1 14.23A3.3 3.3 0 0 0 9.77 18.9Z"
    "M15.37 13.3L18.9 9.77A3.3 3.3 0 0 0 14.23 5.1L10.7 8.63A3.3 3.3 0 0 0 15.37 13.3Z");
const QString Icons::TRASH = QStringLiteral(
    "M4 6.5h16M9.5 6.5v-2a1 1 0 0 1 1-1h3a1 1 0 0 1 1 1v2"
    "M6 6.5l.9 12.6a1.5 1.5 0 0 0 1.5 1.4h7.2a1.5 1.5 0 0 0 1.5-1.4L18 6.5M10 10.5v6M14 10.5v6");
const QString Icons::BOX = QStringLiteral(
    "M12 2.5l8.5 4.5v10L12 21.5 3.5 17V7z"
    "M3.5 7L12 11.5 20.5 7M12 11.5v10M7.75 4.75l8.5 4.5");
const QString Icons::FOLDER = QStringLiteral(
    "M3 6.5A1.5 1.5 0 0 1 4.5 5h4.38a1.5 1.5 0 0 1 1.06.44L11.5 7h8A1.5 1.5 0 0 1 21 8.5v9"
    "a1.5 1.5 0 0 1-1.5 1.5h-15A1.5 1.5 0 0 1 3 17.5z");
const QString Icons::SHOPPING_BAG = QStringLiteral(
    "M6 7.5h12l1.25 13H4.75zM9 10V6a3 3 0 0 1 6 0v4");
// The circle is drawn as two half arcs, because an SVG arc that ends where it starts draws
// nothing.
const QString Icons::GLOBE = QStringLiteral(
    "M21 12a9 9 0 1 1-18 0 9 9 0 0 1 18 0z"
    "M12 3a4.5 9 0 0 1 0 18 4.5 9 0 0 1 0-18zM3 12h18");
const QString Icons::DATABASE = QStringLiteral(
    "M4 5.5a8 3 0 1 0 16 0 8 3 0 1 0-16 0z"
    "M4 5.5v13a8 3 0 0 0 16 0v-13M4 12a8 3 0 0 0 16 0");
const QString Icons::INFO = QStringLiteral(
    "M21 12a9 9 0 1 1-18 0 9 9 0 0 1 18 0zM12 11v5.5M12 7.75h.01");
const QString Icons::CHECK = QStringLiteral(
    "M4.5 12.5l5 5L19.5 7");
const QString Icons::ALERT = QStringLiteral(
    "M12 3.5L21.5 20h-19zM12 9.5V14M12 17h.01");
const QString Icons::USER = QStringLiteral(
    "M15.75 8a3.75 3.75 0 1 1-7.5 0 3.75 3.75 0 0 1 7.5 0zM4.5 20.25a7.5 7.5 0 0 1 15 0");
// Squares of 6.5 units with 3 between them; the stroke takes 0.75 from each side, so 1.5 stay
// clear.
const QString Icons::GRID = QStringLiteral(
    "M4 4h6.5v6.5H4zM13.5 4H20v6.5h-6.5zM4 13.5h6.5V20H4zM13.5 13.5H20V20h-6.5z");
const QString Icons::LIST = QStringLiteral(
    "M9 6h11M9 12h11M9 18h11M4.5 6h.01M4.5 12h.01M4.5 18h.01");
// clang-format on

QList<std::pair<QString, QString>> Icons::all()
{
    // A new icon shows up here only when its row is added by hand, besides its declaration and its
    // definition.
    return {
        {QStringLiteral("HOME"), HOME},         {QStringLiteral("SERVER"), SERVER},
        {QStringLiteral("CPU"), CPU},           {QStringLiteral("RAM"), RAM},
        {QStringLiteral("TERMINAL"), TERMINAL}, {QStringLiteral("BOOK"), BOOK},
        {QStringLiteral("SETTINGS"), SETTINGS}, {QStringLiteral("ACTIVITY"), ACTIVITY},
        {QStringLiteral("CLOSE"), CLOSE},       {QStringLiteral("MIN"), MIN},
        {QStringLiteral("MAX"), MAX},           {QStringLiteral("RESTORE"), RESTORE},
        {QStringLiteral("PLAY"), PLAY},         {QStringLiteral("STOP"), STOP},
        {QStringLiteral("REFRESH"), REFRESH},   {QStringLiteral("LINK"), LINK},
        {QStringLiteral("TRASH"), TRASH},       {QStringLiteral("BOX"), BOX},
        {QStringLiteral("FOLDER"), FOLDER},     {QStringLiteral("SHOPPING_BAG"), SHOPPING_BAG},
        {QStringLiteral("GLOBE"), GLOBE},       {QStringLiteral("DATABASE"), DATABASE},
        {QStringLiteral("INFO"), INFO},         {QStringLiteral("CHECK"), CHECK},
        {QStringLiteral("ALERT"), ALERT},       {QStringLiteral("USER"), USER},
        {QStringLiteral("GRID"), GRID},         {QStringLiteral("LIST"), LIST},
    };
}
