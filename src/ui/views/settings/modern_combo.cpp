/*
 * Fills a combo box, selects the given entry and gives it a fixed size and the theme's dark
 * colours.
 */
#include "ui/views/settings/modern_combo.h"

#include "ui/theme.h"

#include <QAbstractItemView>

ModernCombo::ModernCombo(const QStringList &items, const QString &current, QWidget *parent)
    : QComboBox(parent)
{
    addItems(items);
    // Must come after addItems, since it can select only an entry that is already there. If no
    // entry matches `current`, the first one stays selected.
    setCurrentText(current);
    setFixedSize(140, 32);
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(
        QStringLiteral("QComboBox { background-color: %3; border: 1px solid %1; border-radius: 6px;"
                       " padding-left: 10px; color: white; font-size: 13px; }"
                       "QComboBox:hover { border: 1px solid %2; }"
                       "QComboBox::drop-down { border: none; width: 20px; }"
                       "QComboBox::down-arrow { image: none; }"
                       "QComboBox QAbstractItemView { background-color: #18181b; border: 1px solid %1;"
                       " color: white; outline: none; }")
            .arg(Theme::BORDER, Theme::ACCENT, Theme::BG));
}
