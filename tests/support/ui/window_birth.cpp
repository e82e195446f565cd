/*
 * Keeps the widget's geometry from the first window id event that brings a real window.
 */
#include "support/ui/window_birth.h"

#include <QEvent>
#include <QWidget>

WindowBirth::WindowBirth(QWidget *widget) : QObject(widget), _widget(widget)
{
    widget->installEventFilter(this);
}

bool WindowBirth::eventFilter(QObject *watched, QEvent *event)
{
    // The id also changes to zero when a window is destroyed.
    if (watched == _widget && event->type() == QEvent::WinIdChange && !geometry && _widget->internalWinId())
        geometry = _widget->geometry();
    return QObject::eventFilter(watched, event);
}
