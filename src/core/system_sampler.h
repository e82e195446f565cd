#pragma once

#include "core/platform/platform.h"

#include <chrono>
#include <functional>
#include <optional>

// One reading of the machine's load, as the dashboard shows it.
struct SystemStats {
    std::uint64_t memory_used = 0; // bytes
    double memory_percent = 0.0;   // of the physical memory
    double cpu_percent = 0.0;      // of all processors, since the previous reading
};

// Where the dashboard gets its figures from; tests hand it fixed ones.
class SystemStatsSource {
public:
    virtual ~SystemStatsSource() = default;
    // The figures now, without waiting; nothing when the system does not tell.
    virtual std::optional<SystemStats> read() = 0;
};

// The share of `current` - `previous` that was busy, in percent from 0 to 100; 0 when no time passed
// between them or the counters went backwards.
double cpu_percent(const platform::CpuTimes &previous, const platform::CpuTimes &current);

// Where SystemSampler reads its raw figures: the operating system unless a test says otherwise.
struct SystemReaders {
    std::function<std::optional<platform::MemoryReading>()> memory = platform::read_memory;
    std::function<std::optional<platform::CpuTimes>()> cpu = platform::read_cpu_times;
};

// Reads the operating system's figures. The processor load covers the time since the previous
// reading, so the first reading has nothing to compare with and reports 0 %. Readings closer together
// than `min_interval` would cover a few clock ticks only: they repeat the last load instead of
// starting a new interval.
class SystemSampler : public SystemStatsSource {
public:
    static constexpr std::chrono::milliseconds default_min_interval{250};

    SystemSampler() : SystemSampler(SystemReaders{}) {}
    explicit SystemSampler(SystemReaders readers,
                           std::chrono::milliseconds min_interval = default_min_interval);

    std::optional<SystemStats> read() override;

private:
    SystemReaders _readers;
    std::chrono::milliseconds _min_interval;
    std::optional<platform::CpuTimes> _previous;
    std::chrono::steady_clock::time_point _previous_at;
    double _last_cpu = 0.0;
};
