#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>

// Runs a function at most once a frame however often it is asked for. A request after a quiet frame
// runs on the next pass of the event loop; requests that come sooner join the run already scheduled,
// which waits until a frame has passed since the previous run ended; so does a request made by the
// run itself (a run that leaves work for the next frame). Input and painting therefore always get
// their turn between two runs.
class FrameCoalescer : public QObject {
    Q_OBJECT

public:
    static constexpr int frame_ms = 16;

    FrameCoalescer(std::function<void()> run, QObject *parent);

    void request();
    bool pending() const { return _timer.isActive() || _again; }
    int runs() const { return _runs; }

private:
    void _fire();

    std::function<void()> _run;
    QTimer _timer;
    QElapsedTimer _since_run; // from the end of the previous run
    int _runs = 0;
    bool _running = false;
    bool _again = false; // requested during the run
};
