#pragma once

#include "core/service_usage.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

class QThread;
class QTimer;

// What the running services use, sampled on a thread of its own: every `interval` while any service
// is watched, and soon after a service is watched. Whoever shows the figures reads the last sample,
// which costs a look-up, and never waits for the system; sampled() says when new figures are in.
class UsageMonitor : public QObject {
    Q_OBJECT

public:
    using Reader = ServiceUsageSampler::Reader;

    static constexpr std::chrono::milliseconds default_interval{2000};

    // `reader` runs on the monitor's thread only.
    explicit UsageMonitor(Reader reader = platform::read_tree_usage,
                          std::chrono::milliseconds interval = default_interval, QObject *parent = nullptr);
    // Waits for a sample under way.
    ~UsageMonitor() override;

    // Samples `key` from now on; `pid` is the root of its process tree, started at `started`.
    void watch(const QString &key, qint64 pid,
               ServiceUsageSampler::Clock::time_point started = ServiceUsageSampler::Clock::now());
    // Samples `key` no more and drops its last sample.
    void forget(const QString &key);
    // The last sample of `key`; nothing before the first one, or when the system did not tell.
    std::optional<ServiceUsage> last(const QString &key) const;
    // Takes a sample now, or right after the one under way.
    void sample_now();

signals:
    void sampled();

private:
    struct Reading {
        QString key;
        qint64 pid = 0;
        std::optional<ServiceUsage> usage;
    };
    void _take_sample();
    void _on_sampled(const QList<Reading> &readings);

    QThread *_thread = nullptr;
    QObject *_worker = nullptr;              // lives on _thread; its sampler is touched there only
    ServiceUsageSampler *_sampler = nullptr; // owned here, used on _thread only
    QTimer *_timer = nullptr;
    QHash<QString, qint64> _watched;
    QHash<QString, ServiceUsage> _last;
    bool _busy = false;  // a sample is under way
    bool _again = false; // another was asked for meanwhile
};
