/*
 * Changes pages by animating the positions of the outgoing and the incoming page together.
 * slideInIdx wraps its index and passes the page to slideInWgt, which sets m_active and starts
 * both animations. The current index moves in animationDone, once they finish; until then m_now,
 * m_next and m_pnow hold what that step needs.
 */
#include "ui/widgets/sliding_stacked_widget.h"

#include <QParallelAnimationGroup>
#include <QPropertyAnimation>

SlidingStackedWidget::SlidingStackedWidget(QWidget *parent) : QStackedWidget(parent)
{
}

void SlidingStackedWidget::setSpeed(int speed)
{
    m_speed = speed;
}

int wrapped_page_index(int index, int count)
{
    if (index > count - 1)
        return index % count;
    // % keeps the sign of the left side: with 3 pages, -1 % 3 is -1, and adding 3 gives 2. The
    // last % turns the 3 that index -3 would give into 0.
    if (index < 0)
        return ((index % count) + count) % count;
    return index;
}

void SlidingStackedWidget::setAnimation(QEasingCurve::Type animationtype)
{
    m_animationtype = animationtype;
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
    m_active = true;
    const int now = currentIndex();
    if (now == next) {
        m_active = false;
        return;
    }
    QWidget *outgoing = widget(now);

    const QRect frame = frameRect();
    newwidget->setGeometry(frame);
    // In a frame 800 wide at x 0, going from page 0 to 1 gives +800: the new page runs from 800 to
    // 0, the old one from 0 to -800.
    const QPoint offset(next > now ? frame.width() : -frame.width(), 0);
    const QPoint p_next = frame.topLeft();
    const QPoint p_now = outgoing->pos();
    m_pnow = p_now;

    newwidget->move(p_next + offset);
    // A stacked layout hides the pages that are not current, so the incoming one must be shown by
    // hand.
    newwidget->show();
    newwidget->raise();

    auto *group = new QParallelAnimationGroup(this);
    auto *out_anim = new QPropertyAnimation(outgoing, "pos", group);
    out_anim->setDuration(m_speed);
    out_anim->setEasingCurve(m_animationtype);
    out_anim->setStartValue(p_now);
    out_anim->setEndValue(p_now - offset);
    auto *in_anim = new QPropertyAnimation(newwidget, "pos", group);
    in_anim->setDuration(m_speed);
    in_anim->setEasingCurve(m_animationtype);
    in_anim->setStartValue(p_next + offset);
    in_anim->setEndValue(p_next);
    group->addAnimation(out_anim);
    group->addAnimation(in_anim);
    connect(group, &QAbstractAnimation::finished, this, &SlidingStackedWidget::animationDone);

    m_next = next;
    m_now = now;
    m_anim_group = group;
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

void SlidingStackedWidget::animationDone()
{
    setCurrentIndex(m_next);
    if (QWidget *outgoing = widget(m_now)) {
        outgoing->hide();
        outgoing->move(m_pnow);
    }
    if (QWidget *incoming = widget(m_next))
        incoming->move(0, 0);
    m_active = false;
}

void SlidingStackedWidget::resizeEvent(QResizeEvent *event)
{
    if (count() > 0)
        if (QWidget *page = currentWidget())
            page->setGeometry(frameRect());
    QStackedWidget::resizeEvent(event);
}
