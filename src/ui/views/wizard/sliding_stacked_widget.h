#pragma once

#include "ui/widgets/sliding_stacked_widget.h"

namespace wizard {

// The setup wizard's page stack: the shared sliding stack with the wizard's slower slide.
class SlidingStackedWidget : public ::SlidingStackedWidget {
    Q_OBJECT

public:
    explicit SlidingStackedWidget(QWidget *parent = nullptr);

    static constexpr int slide_ms = 400;
};

} // namespace wizard
