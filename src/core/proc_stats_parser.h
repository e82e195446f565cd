#pragma once

#include "core/platform/platform.h"

#include <optional>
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
