#pragma once

#include <QCheckBox>

#include <functional>

// A check box drawn as a switch: a rounded track with a white knob on the left (off) or right (on).
// The callback, if any, hears every change of state after construction, by mouse or keyboard.
class ModernToggle : public QCheckBox {
    Q_OBJECT

public:
    explicit ModernToggle(bool checked = false, std::function<void(bool)> callback = {},
                          QWidget *parent = nullptr);

protected:
    bool hitButton(const QPoint &pos) const override;
    void paintEvent(QPaintEvent *event) override;
};
