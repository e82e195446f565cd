/*
 * Reads physical memory use and processor times from Windows, giving no value when a query fails.
 */
#include "core/platform/platform.h"

#include <windows.h>

namespace {

std::uint64_t ticks_of(const FILETIME &time)
{
    return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

} // namespace

namespace platform {

std::optional<MemoryReading> read_memory()
{
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof(status);
    if (!GlobalMemoryStatusEx(&status) || status.ullTotalPhys == 0)
        return std::nullopt;
    // Capped at the total, so that the unsigned subtraction for the used memory cannot wrap
    // around.
    const std::uint64_t available =
        status.ullAvailPhys < status.ullTotalPhys ? status.ullAvailPhys : status.ullTotalPhys;
    return MemoryReading{status.ullTotalPhys, status.ullTotalPhys - available};
}

std::optional<CpuTimes> read_cpu_times()
{
    FILETIME idle{}, kernel{}, user{};
    if (!GetSystemTimes(&idle, &kernel, &user))
        return std::nullopt;
    // The kernel time includes the idle time.
    const std::uint64_t total = ticks_of(kernel) + ticks_of(user);
    const std::uint64_t idle_ticks = ticks_of(idle);
    // The busy time goes first, then the total. Kernel 80 with idle 70 inside it and user 20 give
    // a total of 100 and 30 busy.
    return CpuTimes{total > idle_ticks ? total - idle_ticks : 0, total};
}

} // namespace platform
