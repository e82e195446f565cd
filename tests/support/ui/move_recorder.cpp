/*
 * Listens to a widget through an event filter and appends to one list, from which the minima are
 * worked out when asked.
 */
#include "support/ui/move_recorder.h"

#include <QEvent>
#include <QWidget>

#include <algorithm>
#include <climits>

MoveRecorder::MoveRecorder(QWidget *widget) : QObject(widget)
{
    widget->installEventFilter(this);
}

int MoveRecorder::min_x() const
{
    int x = INT_MAX;
    for (const QPoint &position : positions)
        x = std::min(x, position.x());
    return x;
}

int MoveRecorder::min_y() const
{
    int y = INT_MAX;
    for (const QPoint &position : positions)
        y = std::min(y, position.y());
    return y;
}

bool MoveRecorder::eventFilter(QObject *watched, QEvent *event)
{
    // Qt sends Move after updating pos(), so this is the new position.
    if (event->type() == QEvent::Move)
        positions << static_cast<QWidget *>(watched)->pos();
    return false;
}
