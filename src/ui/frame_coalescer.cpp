/*
 * A single-shot timer carries requests to the callback, and a flag folds those made during a run
 * into one later start.
 */
#include "ui/frame_coalescer.h"

#include <algorithm>

FrameCoalescer::FrameCoalescer(std::function<void()> run, QObject *parent)
    : QObject(parent), _run(std::move(run))
{
    _timer.setSingleShot(true);
    _timer.setTimerType(Qt::PreciseTimer);
    connect(&_timer, &QTimer::timeout, this, &FrameCoalescer::_fire);
}

void FrameCoalescer::request()
{
    if (_running) {
        _again = true;
        return;
    }
    if (_timer.isActive())
        return;
    // Before the first run a full frame counts as waited, giving delay 0; 5 ms after a run it is
    // 11.
    const qint64 waited = _since_run.isValid() ? _since_run.elapsed() : frame_ms;
    _timer.start(static_cast<int>(std::max<qint64>(0, frame_ms - waited)));
}

void FrameCoalescer::_fire()
{
    ++_runs;
    _running = true;
    _run();
    _running = false;
    _since_run.restart();
    if (_again) {
        _again = false;
        _timer.start(frame_ms);
    }
}
