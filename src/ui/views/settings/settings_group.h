#pragma once

#include <QFrame>
#include <QStringList>

#include <functional>

class ModernCombo;
class ModernToggle;
class QLabel;
class QVBoxLayout;

// A card of the settings page: an icon and a title over a line, then rows of a label on the left
// and a value, a drop-down or a switch on the right.
class SettingsGroup : public QFrame {
    Q_OBJECT

public:
    SettingsGroup(const QString &title, const QString &icon, QWidget *parent = nullptr);

    // `value` in white on the right; `tooltip`, when given, is the label's hover tooltip. Returns the
    // value's label.
    QLabel *add_row(const QString &label, const QString &value, const QString &tooltip = {});
    // Every change of the chosen text calls `callback` with it; filling the list calls nothing.
    ModernCombo *add_dropdown(const QString &label, const QStringList &items, const QString &current,
                              const std::function<void(const QString &)> &callback);
    // A switch in state `checked`; a non-empty `tooltip` is shown as a description line under the label.
    ModernToggle *add_toggle(const QString &label, bool checked, const std::function<void(bool)> &callback,
                             const QString &tooltip = {});
    // A row of the caller's own making.
    void add_layout(QLayout *row);

    QVBoxLayout *layout_main = nullptr;
};
