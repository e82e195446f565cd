/*
 * Drives a window through two states, waiting for each to be reached.
 */
#include "window_states.h"

#include <QTest>
#include <QWidget>

bool show_then_put_away(QWidget &window, bool maximised, bool hidden)
{
    if (maximised)
        window.showMaximized();
    else
        window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return false;
    if (hidden)
        window.hide();
    else
        window.showMinimized();
    // Window systems may minimise with a delay, hence the wait.
    return QTest::qWaitFor([&] { return window.isMinimized() || window.isHidden(); });
}
