/*
 * Turns cumulative processor time of a process tree into a percentage, and formats the figures for
 * display. The sampler keeps one baseline per key: started() sets it, read() compares the tree
 * with it and moves it on, and forget() drops it.
 */
#include "core/service_usage.h"

double usage_cpu_percent(std::uint64_t previous_cpu_ns, std::uint64_t cpu_ns,
                         std::chrono::nanoseconds elapsed)
{
    // This check also keeps the unsigned subtraction below from wrapping. With 1.5 s of processor
    // time in 1 s elapsed, the result is 150.
    if (elapsed.count() <= 0 || cpu_ns <= previous_cpu_ns)
        return 0.0;
    return 100.0 * double(cpu_ns - previous_cpu_ns) / double(elapsed.count());
}

void ServiceUsageSampler::started(const QString &key, std::int64_t pid, Clock::time_point started)
{
    // Zero processor time at the start moment makes the first reading an average since the start.
    // The false flag exempts that reading from the minimum interval, as there is no earlier share
    // to repeat.
    _previous.insert(key, Previous{pid, 0, started, 0.0, false});
}

void ServiceUsageSampler::forget(const QString &key)
{
    _previous.remove(key);
}

std::optional<ServiceUsage> ServiceUsageSampler::read(const QString &key, std::int64_t pid,
                                                      Clock::time_point now)
{
    const auto found = _previous.find(key);
    if (found == _previous.end() || found->pid != pid)
        return std::nullopt;
    const std::optional<platform::TreeUsage> tree = _reader(pid);
    if (!tree)
        return std::nullopt;
    ServiceUsage usage;
    usage.memory_bytes = tree->resident_bytes;
    usage.processes = tree->processes;
    // The baseline stays put here, so frequent calls cannot starve the measurement: after a
    // reading at 0 ms, one at 100 ms repeats its share and one at 300 ms covers the full 300 ms.
    if (found->read && now - found->at < _min_interval) {
        usage.cpu_percent = found->cpu_percent;
        return usage;
    }
    usage.cpu_percent = usage_cpu_percent(found->cpu_ns, tree->cpu_ns, now - found->at);
    *found = Previous{pid, tree->cpu_ns, now, usage.cpu_percent, true};
    return usage;
}

QString format_cpu_percent(double percent)
{
    return QString::number(percent, 'f', 1) + QStringLiteral(" %");
}

QString format_memory(std::uint64_t bytes)
{
    // For example, 1572864 bytes are 1536 KB, which is past the first limit and gives "1.5 MB".
    const double kb = double(bytes) / 1024.0;
    if (kb < 1024.0)
        return QString::number(kb, 'f', 0) + QStringLiteral(" KB");
    const double mb = kb / 1024.0;
    if (mb < 1024.0)
        return QString::number(mb, 'f', 1) + QStringLiteral(" MB");
    return QString::number(mb / 1024.0, 'f', 2) + QStringLiteral(" GB");
}
