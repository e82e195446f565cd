#pragma once

#include "core/platform/platform.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Readers of the Linux /proc statistics files, apart from the files so that they can be checked on
// sample text. No Qt here: the OS layer uses them.

// Memory from the text of /proc/meminfo (values in kB). In use is MemTotal less MemAvailable; kernels
// older than 3.14 have no MemAvailable, and there the available memory is estimated as MemFree +
// Buffers + Cached, as tools did before. Nothing when MemTotal is missing or 0, or neither
// MemAvailable nor MemFree is there.
std::optional<platform::MemoryReading> parse_meminfo(std::string_view text);

// Processor times from the text of /proc/stat: the first line "cpu  user nice system idle iowait irq
// softirq steal guest guest_nice" (later fields may be missing on old kernels). Idle time is idle +
// iowait; guest time is already counted in user and nice, so it is not added again. Nothing when the
// line is missing or holds fewer than four numbers.
std::optional<platform::CpuTimes> parse_proc_stat(std::string_view text);

// One process as the text of /proc/<pid>/stat gives it: "pid (comm) state ppid pgrp session tty_nr
// tpgid flags minflt cminflt majflt cmajflt utime stime ...". The command name may hold spaces and
// parentheses of its own, so it runs from the first '(' to the last ')'. Times are in clock ticks.
struct ProcessStat {
    std::int64_t pid = 0;
    std::string comm;
    char state = 0;
    std::int64_t ppid = 0;
    std::int64_t pgrp = 0;
    std::int64_t session = 0;
    std::uint64_t utime = 0;
    std::uint64_t stime = 0;
};

// Nothing when the text is cut before stime or a field is not a number.
std::optional<ProcessStat> parse_process_stat(std::string_view text);

// The resident set size in pages: the second number of the text of /proc/<pid>/statm ("size resident
// shared text lib data dt"). Nothing when it is missing.
std::optional<std::uint64_t> parse_statm_resident(std::string_view text);
