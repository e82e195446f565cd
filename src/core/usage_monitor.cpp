#include "core/usage_monitor.h"

#include <QThread>
#include <QTimer>

UsageMonitor::UsageMonitor(Reader reader, std::chrono::milliseconds interval, QObject *parent)
    : QObject(parent), _sampler(new ServiceUsageSampler(std::move(reader)))
{
    _thread = new QThread(this);
    _thread->setObjectName(QStringLiteral("usage_monitor"));
    _worker = new QObject();
    _worker->moveToThread(_thread);
    connect(_thread, &QThread::finished, _worker, &QObject::deleteLater);
    _thread->start(QThread::LowPriority);

    _timer = new QTimer(this);
    _timer->setInterval(interval);
    connect(_timer, &QTimer::timeout, this, &UsageMonitor::sample_now);
}

UsageMonitor::~UsageMonitor()
{
    _thread->quit();
    _thread->wait();
    // Nothing runs on the thread any more; a result it posted goes with this object.
    delete _sampler;
}

void UsageMonitor::watch(const QString &key, qint64 pid, ServiceUsageSampler::Clock::time_point started)
{
    _watched.insert(key, pid);
    _last.remove(key);
    ServiceUsageSampler *sampler = _sampler;
    QMetaObject::invokeMethod(_worker, [sampler, key, pid, started] { sampler->started(key, pid, started); });
    if (!_timer->isActive())
        _timer->start();
    // The first figures cover the first moments since the start; a card built for the start shows
    // them without waiting a whole interval.
    QTimer::singleShot(ServiceUsageSampler::default_min_interval, this, &UsageMonitor::sample_now);
}

void UsageMonitor::forget(const QString &key)
{
    _watched.remove(key);
    _last.remove(key);
    ServiceUsageSampler *sampler = _sampler;
    QMetaObject::invokeMethod(_worker, [sampler, key] { sampler->forget(key); });
    if (_watched.isEmpty())
        _timer->stop();
}

std::optional<ServiceUsage> UsageMonitor::last(const QString &key) const
{
    const auto found = _last.constFind(key);
    if (found == _last.constEnd())
        return std::nullopt;
    return *found;
}

void UsageMonitor::sample_now()
{
    if (_busy) {
        _again = true;
        return;
    }
    _take_sample();
}

void UsageMonitor::_take_sample()
{
    if (_watched.isEmpty())
        return;
    _busy = true;
    _again = false;
    ServiceUsageSampler *sampler = _sampler;
    const QHash<QString, qint64> watched = _watched;
    QMetaObject::invokeMethod(_worker, [this, sampler, watched] {
        QList<Reading> readings;
        readings.reserve(watched.size());
        for (auto it = watched.cbegin(); it != watched.cend(); ++it)
            readings.append(Reading{it.key(), it.value(), sampler->read(it.key(), it.value())});
        // Queued to this object's thread; dropped with this object if it is gone by then.
        QMetaObject::invokeMethod(
            this, [this, readings] { _on_sampled(readings); }, Qt::QueuedConnection);
    });
}

void UsageMonitor::_on_sampled(const QList<Reading> &readings)
{
    _busy = false;
    for (const Reading &reading : readings) {
        // A service forgotten or started again meanwhile keeps no figures of its former process.
        if (_watched.value(reading.key) != reading.pid)
            continue;
        if (reading.usage)
            _last.insert(reading.key, *reading.usage);
        else
            _last.remove(reading.key);
    }
    emit sampled();
    if (_again)
        _take_sample();
}
