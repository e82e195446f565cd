/*
 * Drives SlidingStackedWidget by index and by page, and checks where pages start and end, when the
 * current index changes and which requests are ignored. The cases build small stacks of blank
 * pages. Where the geometry of a slide matters, it is read right after the request, before the
 * event loop can move anything, and again after a retrying wait has let the slide finish.
 */
#include "ui/widgets/sliding_stacked_widget.h"

#include <QPropertyAnimation>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// A shown 300 x 200 stack with count blank pages, opened on page current; slides of 60 ms keep the
// waits short. The pages are plain pointers because addWidget hands them to the stack, which
// deletes them along with itself.
struct Stack {
    std::unique_ptr<SlidingStackedWidget> stack = std::make_unique<SlidingStackedWidget>();
    QList<QWidget *> pages;

    explicit Stack(int count = 3, int current = 0)
    {
        stack->resize(300, 200);
        stack->setSpeed(60);
        for (int i = 0; i < count; ++i) {
            auto *page = new QWidget();
            page->setObjectName(QStringLiteral("page%1").arg(i));
            stack->addWidget(page);
            pages << page;
        }
        // Done before a test attaches its spies, so choosing the starting page is not counted as a
        // change.
        if (count > 0)
            stack->setCurrentIndex(current);
        stack->show();
    }
};

// The running slide's animation of `page`.
const QPropertyAnimation *slide_of(const SlidingStackedWidget &stack, const QWidget *page)
{
    // The search goes below direct children, so an animation nested in a group inside the stack is
    // found too. Null means that the stack holds no position animation for this page.
    for (const QPropertyAnimation *animation : stack.findChildren<QPropertyAnimation *>())
        if (animation->targetObject() == page && animation->propertyName() == "pos")
            return animation;
    return nullptr;
}

} // namespace

class TestSlidingStackedWidget : public QObject {
    Q_OBJECT

private slots:
    void first_page_is_current_without_a_slide()
    {
        Stack s(2);
        QCOMPARE(s.stack->currentIndex(), 0);
        QVERIFY(!s.stack->is_sliding());
        QVERIFY(s.pages[0]->isVisible());
        QVERIFY(!s.pages[1]->isVisible());
    }

    // Requests wrap around the three pages: -4 becomes -1 and then 2, and 7 becomes 1. The side
    // follows from the wrapped target against the start, not from the sign of the request, so -1
    // from page 0 names page 2 and enters from the right.
    void slides_to_the_wrapped_index_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("request");
        QTest::addColumn<int>("target"); // -1: nothing happens
        QTest::addColumn<int>("from");   // +1 the new page comes in from the right, -1 from the left
        QTest::newRow("next page") << 0 << 1 << 1 << 1;
        QTest::newRow("count wraps to the current page") << 0 << 3 << -1 << 0;
        QTest::newRow("minus one names the last page") << 0 << -1 << 2 << 1;
        QTest::newRow("below minus count wraps again") << 0 << -4 << 2 << 1;
        QTest::newRow("minus count is the first page") << 1 << -3 << 0 << -1;
        QTest::newRow("far beyond the end") << 0 << 7 << 1 << 1;
        QTest::newRow("last to first comes from the left") << 2 << 0 << 0 << -1;
        QTest::newRow("current page") << 1 << 1 << -1 << 0;
    }

    void slides_to_the_wrapped_index()
    {
        QFETCH(int, start);
        QFETCH(int, request);
        QFETCH(int, target);
        QFETCH(int, from);
        Stack s(3, start);
        QSignalSpy changed(s.stack.get(), &QStackedWidget::currentChanged);

        s.stack->slideInIdx(request);
        if (target < 0) {
            QVERIFY(!s.stack->is_sliding());
            QCOMPARE(s.stack->currentIndex(), start);
            QCOMPARE(changed.count(), 0);
            return;
        }
        QVERIFY(s.stack->is_sliding());
        QCOMPARE(s.stack->currentIndex(), start); // changes only when the slide completes
        QWidget *incoming = s.pages[target];
        QWidget *outgoing = s.pages[start];
        QVERIFY(incoming->isVisible());
        QVERIFY(outgoing->isVisible());
        // With from at 1 the incoming page waits at x = 300, just past the right edge, and the
        // outgoing one ends at -300; with from at -1 the signs swap.
        QCOMPARE(incoming->pos(), QPoint(from * 300, 0));
        QCOMPARE(incoming->size(), QSize(300, 200));
        // The outgoing page leaves on the other side (read from the slide's set-up: frames caught in
        // flight are skipped on a loaded machine).
        const QPropertyAnimation *out = slide_of(*s.stack, outgoing);
        QVERIFY(out);
        QCOMPARE(out->startValue().toPoint(), QPoint(0, 0));
        QCOMPARE(out->endValue().toPoint(), QPoint(-from * 300, 0));
        QCOMPARE(slide_of(*s.stack, incoming)->endValue().toPoint(), QPoint(0, 0));

        QTRY_COMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toInt(), target);
        QCOMPARE(s.stack->currentIndex(), target);
        QVERIFY(!s.stack->is_sliding());
        QCOMPARE(incoming->pos(), QPoint(0, 0));
        QVERIFY(incoming->isVisible());
        QVERIFY(!outgoing->isVisible());
        QCOMPARE(outgoing->pos(), QPoint(0, 0)); // back where it was when the slide began
    }

    void requests_during_a_slide_are_dropped()
    {
        Stack s(3);
        QSignalSpy changed(s.stack.get(), &QStackedWidget::currentChanged);
        // The second and third requests come while page 1 is still moving in. They are neither
        // queued nor able to redirect the slide, so the count stays at 1 once it has ended.
        s.stack->slideInIdx(1);
        s.stack->slideInIdx(2);
        s.stack->slideInWgt(s.pages[0]);
        QVERIFY(!s.pages[2]->isVisible());
        QTRY_VERIFY(!s.stack->is_sliding());
        QCOMPARE(changed.count(), 1);
        QCOMPARE(s.stack->currentIndex(), 1);
        QVERIFY(!s.pages[2]->isVisible());
        QVERIFY(!s.pages[0]->isVisible());

        // Idle again: the next request slides.
        s.stack->slideInIdx(2);
        QTRY_COMPARE(changed.count(), 2);
        QCOMPARE(s.stack->currentIndex(), 2);
    }

    void speed_and_easing_apply_to_later_slides()
    {
        Stack s(2);
        s.stack->setSpeed(2000);
        s.stack->setAnimation(QEasingCurve::Linear);
        s.stack->slideInIdx(1);
        QVERIFY(s.stack->is_sliding());
        // Both animations need the same duration and curve, or the two pages would drift apart or
        // overlap on the way.
        for (QWidget *page : {s.pages[0], s.pages[1]}) {
            const QPropertyAnimation *slide = slide_of(*s.stack, page);
            QVERIFY(slide);
            QCOMPARE(slide->duration(), 2000);
            QCOMPARE(slide->easingCurve().type(), QEasingCurve::Linear);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!s.stack->is_sliding(), 5000);
    }

    void pages_outside_the_stack_and_empty_stacks_do_nothing()
    {
        // An index cannot be wrapped around a page count of zero, so an empty stack has to drop
        // even 0 and -1.
        Stack empty(0);
        empty.stack->slideInIdx(0);
        empty.stack->slideInIdx(-1);
        QVERIFY(!empty.stack->is_sliding());

        Stack s(2);
        QWidget stranger;
        // QStackedWidget::indexOf gives -1 for a widget it does not hold, while slideInIdx reads
        // -1 as the last page. Passed on unchecked, the stranger would start a slide to page 1.
        s.stack->slideInWgt(&stranger);
        s.stack->slideInWgt(nullptr);
        QVERIFY(!s.stack->is_sliding());
        QCOMPARE(s.stack->currentIndex(), 0);
        // Still accepts a slide afterwards.
        s.stack->slideInIdx(1);
        QVERIFY(s.stack->is_sliding());
    }

    void resize_keeps_the_current_page_filling_the_stack()
    {
        Stack s(2);
        s.stack->slideInIdx(1);
        QTRY_VERIFY(!s.stack->is_sliding());
        s.stack->resize(520, 260);
        QCOMPARE(s.pages[1]->geometry(), QRect(0, 0, 520, 260));
        s.stack->slideInIdx(0);
        // Page 0 was hidden during the resize, yet it takes the new size and starts one new width
        // to the left, at -520 rather than -300.
        QCOMPARE(s.pages[0]->geometry(), QRect(-520, 0, 520, 260));
        QTRY_VERIFY(!s.stack->is_sliding());
        QCOMPARE(s.pages[0]->geometry(), QRect(0, 0, 520, 260));
    }

    // The page on show is the one a running slide brings in; requests dropped during it change nothing.
    void shown_index_is_the_incoming_page_during_a_slide()
    {
        Stack s(3);
        QCOMPARE(s.stack->shown_index(), 0);
        s.stack->slideInIdx(1);
        QVERIFY(s.stack->is_sliding());
        QCOMPARE(s.stack->currentIndex(), 0);
        QCOMPARE(s.stack->shown_index(), 1);
        // Index 0 is still the currentIndex here, but asking for it does not turn the slide back.
        s.stack->slideInIdx(2);
        s.stack->slideInIdx(0);
        QCOMPARE(s.stack->shown_index(), 1);
        QTRY_VERIFY(!s.stack->is_sliding());
        QCOMPARE(s.stack->currentIndex(), 1);
        QCOMPARE(s.stack->shown_index(), 1);
    }
};

QTEST_MAIN(TestSlidingStackedWidget)
#include "test_sliding_stacked_widget.moc"
