#include "ui/views/wizard/sliding_stacked_widget.h"

#include "ui/widgets/sliding_stacked_widget.h"

#include <QEasingCurve>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>

namespace wizard {

SlidingStackedWidget::SlidingStackedWidget(QWidget *parent) : QStackedWidget(parent)
{
}

void SlidingStackedWidget::slideInIdx(int idx)
{
    const int pages = count();
    if (pages == 0)
        return;
    slideInWgt(widget(wrapped_page_index(idx, pages)));
}

void SlidingStackedWidget::slideInWgt(QWidget *newwidget)
{
    if (m_active)
        return;
    const int next = newwidget ? indexOf(newwidget) : -1;
    if (next < 0)
        return;
    const int now = currentIndex();
    if (now == next)
        return;
    m_active = true;
    QWidget *outgoing = widget(now);

    const QRect frame = frameRect();
    newwidget->setGeometry(frame);
    const QPoint offset(next > now ? frame.width() : -frame.width(), 0);
    const QPoint p_next = frame.topLeft();
    const QPoint p_now = outgoing->pos();

    newwidget->move(p_next + offset);
    newwidget->show();
    newwidget->raise();

    auto *group = new QParallelAnimationGroup(this);
    const auto slide = [group](QWidget *page, const QPoint &from, const QPoint &to) {
        auto *animation = new QPropertyAnimation(page, "pos", group);
        animation->setDuration(slide_ms);
        animation->setEasingCurve(QEasingCurve::OutCubic);
        animation->setStartValue(from);
        animation->setEndValue(to);
        group->addAnimation(animation);
    };
    slide(outgoing, p_now, p_now - offset);
    slide(newwidget, p_next + offset, p_next);
    connect(group, &QAbstractAnimation::finished, this, &SlidingStackedWidget::animationDone);

    m_next = next;
    m_now = now;
    anim_group = group;
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

void SlidingStackedWidget::animationDone()
{
    // Making the new page current hides the old one where it slid to.
    setCurrentIndex(m_next);
    if (QWidget *incoming = widget(m_next))
        incoming->move(0, 0);
    m_active = false;
}

} // namespace wizard
