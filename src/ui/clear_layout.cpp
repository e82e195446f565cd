/*
 * Takes items from the front of a layout, which must not be null, until none is left, recursing
 * into nested layouts.
 */
#include "ui/clear_layout.h"

#include <QLayout>
#include <QWidget>

void clear_layout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *old = item->widget()) {
            old->hide();
            old->setParent(nullptr);
            old->deleteLater();
            // A layout item does not own its widget, so the item can go now while the widget waits
            // for deleteLater.
            delete item;
        } else if (QLayout *nested = item->layout()) {
            clear_layout(nested);
            delete nested;
        } else {
            delete item;
        }
    }
}
