#pragma once

#include <QPoint>
#include <QPointer>
#include <QStackedWidget>

class QParallelAnimationGroup;

namespace wizard {

// The setup wizard's page stack: pages change by a horizontal slide of fixed length and easing. A page
// with a higher index comes in from the right; requests made while a slide runs are dropped. After a
// slide the outgoing page stays hidden where it slid to; it gets the stack's geometry again before it
// next slides in.
class SlidingStackedWidget : public QStackedWidget {
    Q_OBJECT

public:
    explicit SlidingStackedWidget(QWidget *parent = nullptr);

    static constexpr int slide_ms = 400;

    // True while a slide runs.
    bool is_sliding() const { return m_active; }

    // The running (or last) slide.
    QPointer<QParallelAnimationGroup> anim_group;

public slots:
    void slideInIdx(int idx);
    void slideInWgt(QWidget *newwidget);

protected slots:
    void animationDone();

private:
    int m_now = 0;
    int m_next = 0;
    bool m_active = false;
};

} // namespace wizard
