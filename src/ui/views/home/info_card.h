#pragma once

#include "ui/theme.h"

#include <QFrame>
#include <QString>

#include <optional>

class QLabel;
class QProgressBar;

// One figure of the dashboard: a tinted icon and a title, the value, a sub-line in the card's colour
// and, for a load, a thin bar.
class InfoCard : public QFrame {
    Q_OBJECT

public:
    // `color` is "#rrggbb"; `icon` is Icons path data, or empty for none.
    InfoCard(const QString &title, const QString &value, const QString &sub, const QString &icon = {},
             const QString &color = Theme::ACCENT, bool has_bar = false, QWidget *parent = nullptr);

    // Sets the two texts; with a bar and a `progress`, the bar shows its whole-number part.
    void update_data(const QString &value, const QString &sub, std::optional<double> progress = std::nullopt);

    QLabel *lbl_title = nullptr;
    QLabel *lbl_val = nullptr;
    QLabel *lbl_sub = nullptr;
    QProgressBar *bar = nullptr; // null when the card has no bar
};
