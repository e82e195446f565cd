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
    // Builds the main window ahead, hidden, when the setup is complete: called while the splash
    // counts, so that the splash's end only has to show it. Does nothing otherwise or when one waits.
    void prepare_main();
    void show_wizard(QWidget *previous = nullptr);
    void show_main(QWidget *previous = nullptr);
    void switch_to_wizard(QWidget *main_window);

    // Moves `window` to the middle of the primary screen's available area, measured from the
    // screen's origin. Without a screen the window stays where it is.
    static void center_window(QWidget *window);

private:
    QPointer<QWidget> _prepared;
    QPointer<QWidget> _main;
    QPointer<QWidget> _wizard;
};
