#pragma once

class QGridLayout;
class QLayout;

// Small operations on the layouts that pages rebuild.
namespace layouts {

// Empties `layout`, nested layouts included. Every widget it held leaves the widget tree at once (so
// a look-up by name finds only what replaces it) and is deleted once the current event is handled,
// which may be a click on one of those very widgets. Keyboard focus inside those widgets is dropped
// first: hiding a focused widget would pass the focus on to the next one, and a scroll area holding
// the layout would jump to show it.
void clear(QLayout *layout);

// Empties `layout` for a rebuild and hides the widget it lays out; the caller fills it and shows it
// again. Filled while hidden, the widget is laid out once when shown, instead of once for every entry
// added to a visible one. Each old widget is hidden and deleted once the current event is handled (it
// may be handling a click); unlike clear() it stays in the widget tree until then, because taking
// hundreds of widgets out of the tree one by one costs a style sheet pass over each. Keyboard focus
// inside is dropped first, as for clear().
void discard(QLayout *layout);

// Gives the first `columns` columns of `grid` equal shares of its width and the others none, so that
// a row that is not full keeps the width of a full one.
void share_columns(QGridLayout *grid, int columns);

} // namespace layouts
