/*
 * Both ways of emptying a layout take item 0 until none remains and defer widget deletion; column
 * sharing only sets stretch factors.
 */
#include "ui/layouts.h"

#include <QApplication>
#include <QGridLayout>
#include <QWidget>

#include <algorithm>

namespace layouts {

namespace {

void drop_focus_inside(QLayout *layout)
{
    if (QWidget *focused = QApplication::focusWidget()) {
        // Tests the whole owner widget, so focus in a child outside this layout is cleared too.
        if (QWidget *owner = layout->parentWidget(); owner && owner->isAncestorOf(focused))
            focused->clearFocus();
    }
}

} // namespace

void clear(QLayout *layout)
{
    drop_focus_inside(layout);
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *old = item->widget()) {
            old->hide();
            old->setParent(nullptr);
            old->deleteLater();
        } else if (QLayout *nested = item->layout()) {
            clear(nested);
            // The nested layout is itself the item, so reaching the delete below would free it
            // twice.
            delete nested;
            continue;
        }
        delete item;
    }
}

void discard(QLayout *layout)
{
    drop_focus_inside(layout);
    if (QWidget *owner = layout->parentWidget())
        owner->hide();
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *old = item->widget()) {
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
}

void share_columns(QGridLayout *grid, int columns)
{
    // Existing columns beyond the wanted ones are reset: with 5 present and 3 wanted, columns 3
    // and 4 get stretch 0.
    const int count = std::max(grid->columnCount(), columns);
    for (int column = 0; column < count; ++column)
        grid->setColumnStretch(column, column < columns ? 1 : 0);
}

} // namespace layouts
