/*
 * Turns raw memory and processor counters into percentages. Memory is computed afresh at each
 * read, while the processor load needs two counter readings, so read keeps the previous one along
 * with the last load it computed.
 */
#include "core/system_sampler.h"

#include <algorithm>

double cpu_percent(const platform::CpuTimes &previous, const platform::CpuTimes &current)
{
    // Tested before subtracting, so the differences below cannot be negative and the divisor is
    // above zero. Busy 100 to 150 with total 1000 to 1200 gives 50 / 200, or 25 %.
    if (current.total <= previous.total || current.busy < previous.busy)
        return 0.0;
    const double busy = static_cast<double>(current.busy - previous.busy);
    const double total = static_cast<double>(current.total - previous.total);
    return std::clamp(busy / total * 100.0, 0.0, 100.0);
}

SystemSampler::SystemSampler(SystemReaders readers, std::chrono::milliseconds min_interval)
    : _readers(std::move(readers)), _min_interval(min_interval)
{
}

std::optional<SystemStats> SystemSampler::read()
{
    const std::optional<platform::MemoryReading> memory = _readers.memory();
    const std::optional<platform::CpuTimes> cpu = _readers.cpu();
    if (!memory || !cpu || memory->total == 0)
        return std::nullopt;

    const auto now = std::chrono::steady_clock::now();
    if (!_previous) {
        _previous = cpu;
        _previous_at = now;
        _last_cpu = 0.0;
    } else if (now - _previous_at >= _min_interval) {
        _last_cpu = cpu_percent(*_previous, *cpu);
        _previous = cpu;
        _previous_at = now;
    }

    SystemStats stats;
    stats.memory_used = memory->used;
    stats.memory_percent = static_cast<double>(memory->used) / static_cast<double>(memory->total) * 100.0;
    stats.cpu_percent = _last_cpu;
    return stats;
}
