/*
 * Turns palette colours into style-sheet text, either as one rgba() value or as the sheet for the
 * whole application.
 */
#include "ui/theme.h"

#include <QColor>

// The colour is parsed by QColor and written as decimal channels: "#3b82f6" at 0.5 gives "rgba(59,
// 130, 246, 0.5)".
QString Theme::rgba(const QString &colour, double alpha)
{
    const QColor c(colour);
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}

QString Theme::get_style(const QString &font_family)
{
    // Order matters here: the QWidget rule also matches scroll areas and labels with equal
    // specificity, so their transparent backgrounds win only because they come later. The three
    // values go in with one arg() call, so a percent sign in the font family is not taken for a
    // placeholder.
    return QStringLiteral(R"(
QMainWindow, QWidget {
    background-color: %1;
    color: %2;
    font-family: "%3";
}
QScrollArea {
    border: none;
    background: transparent;
}
QScrollBar:vertical {
    border: none;
    background: transparent;
    width: 8px;
    margin: 0px;
}
QScrollBar::handle:vertical {
    background: #3f3f46;
    min-height: 30px;
    border-radius: 4px;
    margin: 0px 1px 0px 1px;
}
QScrollBar::handle:vertical:hover {
    background: #52525b;
}
QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical {
    height: 0px;
    background: none;
    border: none;
}
QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical {
    background: transparent;
}
QScrollBar:horizontal {
    border: none;
    background: transparent;
    height: 8px;
    margin: 0px;
}
QScrollBar::handle:horizontal {
    background: #3f3f46;
    min-width: 30px;
    border-radius: 4px;
    margin: 1px 0px 1px 0px;
}
QScrollBar::handle:horizontal:hover {
    background: #52525b;
}
QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal {
    width: 0px;
    background: none;
    border: none;
}
QScrollBar::add-page:horizontal, QScrollBar::sub-page:horizontal {
    background: transparent;
}
QLabel {
    background: transparent;
    border: none;
}
)")
        .arg(BG_BASE, TEXT_MAIN, font_family);
}
