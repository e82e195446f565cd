#pragma once

#include <QComboBox>
#include <QStringList>

// The dark drop-down list of the settings page, filled with `items` and showing `current`.
class ModernCombo : public QComboBox {
    Q_OBJECT

public:
    explicit ModernCombo(const QStringList &items, const QString &current, QWidget *parent = nullptr);
};
