/*
 * Compares a page with its scroll area's viewport, by width and horizontal position only.
 */
#include "page_fit.h"

#include <QScrollArea>

#include <algorithm>

bool sized_to_content(const QScrollArea *scroll)
{
    const QWidget *widget = scroll->widget();
    return widget &&
           widget->width() == std::max(scroll->viewport()->width(), widget->minimumSizeHint().width());
}

QString outside(const QScrollArea *scroll, const QWidget *widget)
{
    const QRect rect(widget->mapTo(scroll->viewport(), QPoint(0, 0)), widget->size());
    // QRect::right() is left + width - 1: a widget 800 wide at x 0 ends at 799 and fits a view 800
    // wide.
    if (rect.left() >= 0 && rect.right() < scroll->viewport()->width())
        return {};
    return QStringLiteral("%1 spans x %2..%3, visible width %4; ")
        .arg(widget->objectName())
        .arg(rect.left())
        .arg(rect.right())
        .arg(scroll->viewport()->width());
}
