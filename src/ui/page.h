#pragma once

#include <QWidget>

// A page of the main window. The window registers it with the router under its route and calls
// retranslate_ui on every language change, in registration order.
class Page : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;

    // Sets every text of the page again in the current language.
    virtual void retranslate_ui() {}
};
