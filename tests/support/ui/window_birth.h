#pragma once

#include <QObject>
#include <QRect>

#include <optional>

class QWidget;

// Records where a top-level widget stands at the moment its native window is made: what the window
// system is told first, and what it reports until it has caught up with later moves.
class WindowBirth : public QObject {
public:
    explicit WindowBirth(QWidget *widget);

    std::optional<QRect> geometry; // empty until the window is made

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *_widget;
};
