#pragma once

#include "core/platform/platform.h"

#include <QMap>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

// What one running service uses, as its card and its console show it.
struct ServiceUsage {
    double cpu_percent = 0.0;       // of one processor, since the previous reading (above 100 on several)
    std::uint64_t memory_bytes = 0; // resident memory of all its processes
    int processes = 0;
};

// The processor share of `cpu_ns` nanoseconds of processor time spent in `elapsed` wall time, in
// percent of one processor; 0 when no time passed or the time went backwards (a process ended and
// took its time with it).
double usage_cpu_percent(std::uint64_t previous_cpu_ns, std::uint64_t cpu_ns,
                         std::chrono::nanoseconds elapsed);

// Readings per service. Each reading's processor share covers the time since the previous reading of
// the same service, or since its start for the first one. A reading of another root process (the
// service was started again) starts over from that start. Readings closer together than
// `min_interval` would cover a clock tick or two: they repeat the last share (memory is read anew).
class ServiceUsageSampler {
public:
    using Clock = std::chrono::steady_clock;
    using Reader = std::function<std::optional<platform::TreeUsage>(std::int64_t pid)>;

    static constexpr std::chrono::milliseconds default_min_interval{250};

    explicit ServiceUsageSampler(Reader reader = platform::read_tree_usage,
                                 std::chrono::milliseconds min_interval = default_min_interval)
        : _reader(std::move(reader)), _min_interval(min_interval)
    {
    }

    // Remembers that `key`'s root `pid` started at `started`.
    void started(const QString &key, std::int64_t pid, Clock::time_point started);
    void forget(const QString &key);
    // Nothing when the tree is gone or `pid` was never announced through started().
    std::optional<ServiceUsage> read(const QString &key, std::int64_t pid,
                                     Clock::time_point now = Clock::now());

private:
    struct Previous {
        std::int64_t pid = 0;
        std::uint64_t cpu_ns = 0;
        Clock::time_point at;
        double cpu_percent = 0.0;
        bool read = false; // a reading was made since the start
    };
    Reader _reader;
    std::chrono::milliseconds _min_interval;
    QMap<QString, Previous> _previous;
};

// "12.5 %" and "34.2 MB" (binary units; "KB", "MB", "GB"), as the card and the console show them.
QString format_cpu_percent(double percent);
QString format_memory(std::uint64_t bytes);
