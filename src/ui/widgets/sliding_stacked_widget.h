#pragma once

#include <QEasingCurve>
#include <QPoint>
#include <QPointer>
#include <QStackedWidget>

class QParallelAnimationGroup;

// The page a slide to `index` goes to among `count` pages: indexes past either end wrap around.
// Only meaningful for a count above 0.
int wrapped_page_index(int index, int count);

// A stacked widget that changes pages by sliding them horizontally: the outgoing page leaves on one
// side while the incoming one enters from the other. Requests made while a slide runs are dropped.
class SlidingStackedWidget : public QStackedWidget {
    Q_OBJECT

public:
    explicit SlidingStackedWidget(QWidget *parent = nullptr);

    void setSpeed(int speed);
    void setAnimation(QEasingCurve::Type animationtype);

    // True while a slide runs.
    bool is_sliding() const { return m_active; }
    // The page on show: the one a running slide brings in, else the current one.
    int shown_index() const { return m_active ? m_next : currentIndex(); }

public slots:
    void slideInIdx(int idx);
    void slideInWgt(QWidget *newwidget);

protected slots:
    void animationDone();

protected:
    void resizeEvent(QResizeEvent *event) override;

    int m_speed = 300;
    QEasingCurve::Type m_animationtype = QEasingCurve::OutCubic;
    int m_now = 0;
    int m_next = 0;
    QPoint m_pnow{0, 0};
    bool m_active = false;
    QPointer<QParallelAnimationGroup> m_anim_group;
};
