#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

// Strings the top-level windows together: splash, then the setup wizard or the main window, and
// back to the wizard after a sign-out. Each new window is centred and the previous one closed.
class WindowFlow : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    void check_flow(QWidget *splash);
    // Builds the window that the splash's end opens ahead, hidden: the main window when the setup is
    // complete, the wizard otherwise. Called while the splash counts, so that its end only has to show
    // the window. Does nothing when one is waiting already.
    void prepare_next();
    void show_wizard(QWidget *previous = nullptr);
    void show_main(QWidget *previous = nullptr);
    void switch_to_wizard(QWidget *main_window);

    // Moves `window` to the middle of the primary screen's available area, measured from the
    // screen's origin. Without a screen the window stays where it is.
    static void center_window(QWidget *window);

private:
    // The window built ahead, once it is of kind W; one of the other kind is deleted.
    template <typename W> W *take_prepared();

    QPointer<QWidget> _prepared;
    QPointer<QWidget> _main;
    QPointer<QWidget> _wizard;
};
