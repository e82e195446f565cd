#include "ui/window_activation.h"

#include <QWidget>

void bring_forward(QWidget *window)
{
    if (!window)
        return;
    // show() alone leaves a minimised window minimised.
    if (window->isMinimized())
        window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window->show();
    window->raise();
    window->activateWindow();
}
