#pragma once

#include <QList>
#include <QWidget>

class QFrame;

// The wizard's progress bar: one thin segment per step, lit from the left up to the current step.
class WizardStepper : public QWidget {
    Q_OBJECT

public:
    explicit WizardStepper(QWidget *parent = nullptr);

    // Replaces every segment by `count` new ones.
    void set_steps(int count);
    void set_current_step(int index);
    void update_ui();

    QList<QFrame *> segments;
    int current_step = 0;
};
