#pragma once

#include <QList>
#include <QObject>
#include <QPoint>

class QWidget;

// Records every position a widget is moved to, in order, from the moment it is made.
class MoveRecorder : public QObject {
public:
    explicit MoveRecorder(QWidget *widget);

    QList<QPoint> positions;

    // The smallest x and y among the recorded positions (INT_MAX before the first move).
    int min_x() const;
    int min_y() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
