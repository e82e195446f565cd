#pragma once

class QWidget;

// Shows `window`, maximised or not, and once it is exposed minimises it, or hides it as the
// notification area does. True when the window was exposed and is minimised or hidden.
bool show_then_put_away(QWidget &window, bool maximised, bool hidden);
