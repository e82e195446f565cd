#pragma once

#include <QAccessible>
#include <QList>
#include <QStringList>

class QWidget;

// What a screen reader finds below `root`: how many controls of the given roles, and the object
// names of those among them that have no accessible name.
struct AccessibleNames {
    int controls = 0;
    QStringList nameless;
};

AccessibleNames accessible_names(QWidget *root, const QList<QAccessible::Role> &roles);
