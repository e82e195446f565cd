/*
 * Applies the wizard's slide time and an easing curve to the shared stack.
 */
#include "ui/views/wizard/sliding_stacked_widget.h"

namespace wizard {

SlidingStackedWidget::SlidingStackedWidget(QWidget *parent) : ::SlidingStackedWidget(parent)
{
    setSpeed(slide_ms);
    setAnimation(QEasingCurve::OutCubic);
}

} // namespace wizard
