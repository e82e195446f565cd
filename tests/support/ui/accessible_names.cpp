/*
 * Walks the accessibility tree from `root`, itself included, with a list used as a stack instead
 * of recursion.
 */
#include "support/ui/accessible_names.h"

#include <QWidget>

AccessibleNames accessible_names(QWidget *root, const QList<QAccessible::Role> &roles)
{
    AccessibleNames found;
    QList<QAccessibleInterface *> pending{QAccessible::queryAccessibleInterface(root)};
    while (!pending.isEmpty()) {
        QAccessibleInterface *node = pending.takeLast();
        // The root or a child may have no accessible interface.
        if (!node)
            continue;
        if (roles.contains(node->role())) {
            ++found.controls;
            // A name made only of blanks counts as none.
            if (node->text(QAccessible::Name).trimmed().isEmpty())
                found.nameless << node->object()->objectName();
        }
        for (int i = 0; i < node->childCount(); ++i)
            pending << node->child(i);
    }
    return found;
}
