/*
 * Keeps a row of segments and recolours them whenever their number or the current step changes.
 */
#include "ui/views/wizard/wizard_stepper.h"

#include "ui/theme.h"

#include <QFrame>
#include <QHBoxLayout>

WizardStepper::WizardStepper(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("WizardStepper"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
}

// The old segments leave the layout at once, as deleteLater() lets them live on for a while.
// current_step is kept.
void WizardStepper::set_steps(int count)
{
    for (QFrame *segment : std::as_const(segments)) {
        layout()->removeWidget(segment);
        segment->deleteLater();
    }
    segments.clear();
    for (int i = 0; i < count; ++i) {
        auto *segment = new QFrame(this);
        segment->setObjectName(QStringLiteral("WizardSegment"));
        segment->setFixedHeight(2);
        layout()->addWidget(segment);
        segments << segment;
    }
    update_ui();
}

void WizardStepper::set_current_step(int index)
{
    current_step = index;
    update_ui();
}

// With three segments and current_step 1, segments 0 and 1 get the accent colour and 2 the border
// colour.
void WizardStepper::update_ui()
{
    for (int i = 0; i < segments.size(); ++i)
        segments[i]->setStyleSheet(
            QStringLiteral("QFrame { background-color: %1; border: none; border-radius: 1px; }")
                .arg(i <= current_step ? Theme::ACCENT : Theme::BORDER));
}
