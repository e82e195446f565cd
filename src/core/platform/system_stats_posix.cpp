#include "core/platform/platform.h"

#include "core/platform/proc_stats_parser.h"

#include <fstream>
#include <sstream>
#include <string>

// Linux keeps the figures in /proc; other POSIX systems have no such files, and the readings are
// then empty.

namespace {

std::optional<std::string> read_whole(const char *path)
{
    std::ifstream file(path);
    if (!file)
        return std::nullopt;
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

} // namespace

namespace platform {

std::optional<MemoryReading> read_memory()
{
    const std::optional<std::string> text = read_whole("/proc/meminfo");
    return text ? parse_meminfo(*text) : std::nullopt;
}

std::optional<CpuTimes> read_cpu_times()
{
    const std::optional<std::string> text = read_whole("/proc/stat");
    return text ? parse_proc_stat(*text) : std::nullopt;
}

} // namespace platform
