#pragma once

class QLayout;

// Empties `layout`, nested layouts included. Every widget it held leaves the widget tree at once (so
// a look-up by name finds only what replaces it) and is deleted once the current event is handled,
// which may be a click on one of those very widgets.
void clear_layout(QLayout *layout);
