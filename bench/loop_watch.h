#pragma once

#include "support/process_memory.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

// While it lives: the longest lateness of a 10 ms timer on the event loop, and the peak resident
// memory above what the process held when it was made.
class LoopWatch {
public:
    LoopWatch() : _base(resident_kib()), _peak(_base)
    {
        _since.start();
        _tick.setTimerType(Qt::PreciseTimer);
        _tick.setInterval(10);
        QObject::connect(&_tick, &QTimer::timeout, [this] {
            const qint64 now = _since.elapsed();
            _worst_late = std::max(_worst_late, now - _last - 10);
            _last = now;
            _peak = std::max(_peak, resident_kib());
        });
        _tick.start();
    }
    LoopWatch(const LoopWatch &) = delete;
    LoopWatch &operator=(const LoopWatch &) = delete;

    qint64 worst_late_ms() const { return _worst_late; }
    double peak_mib() const { return double(_peak - _base) / 1024.0; }

private:
    qint64 _base;
    qint64 _peak;
    qint64 _worst_late = 0;
    qint64 _last = 0;
    QElapsedTimer _since;
    QTimer _tick;
};
