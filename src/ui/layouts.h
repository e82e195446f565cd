#pragma once

class QGridLayout;
class QLayout;

// Small operations on the layouts that pages rebuild.
namespace layouts {

// Takes every item out of `layout` and schedules its widget for deletion. Keyboard focus inside
// those widgets is dropped first: hiding a focused widget would pass the focus on to the next one,
// and a scroll area holding the layout would jump to show it.
void clear(QLayout *layout);

// Gives the first `columns` columns of `grid` equal shares of its width and the others none, so that
// a row that is not full keeps the width of a full one.
void share_columns(QGridLayout *grid, int columns);

} // namespace layouts
