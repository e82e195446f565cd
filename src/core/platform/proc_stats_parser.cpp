/*
 * Turns the text of Linux /proc files into numbers without opening a file or keeping state between
 * calls. The parsers share two cursor helpers: one cuts off a line by moving an offset, the other
 * takes a number from the front of a view and leaves the rest. Fields known by position must
 * therefore be taken in file order, skipped ones included. Text that lacks a needed value gives an
 * empty optional, not a partial result.
 */
#include "core/platform/proc_stats_parser.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>

namespace {

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

// The line at `pos` without its line feed; moves `pos` past it.
std::string_view next_line(std::string_view text, size_t &pos)
{
    const size_t end = text.find('\n', pos);
    const std::string_view line = text.substr(pos, end == std::string_view::npos ? end : end - pos);
    // Without a last line feed the offset lands on the text's size, which ends the callers' loops.
    pos = end == std::string_view::npos ? text.size() : end + 1;
    return line;
}

// The whole number at the start of `text` after blanks; moves `text` past it.
std::optional<std::uint64_t> take_number(std::string_view &text)
{
    size_t i = 0;
    while (i < text.size() && is_blank(text[i]))
        ++i;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data() + i, text.data() + text.size(), value);
    // A minus sign, a letter, an empty rest or a number over 64 bits fails here, with `text` left
    // unmoved. From "  123 kB" the result is 123 and " kB" remains.
    if (error != std::errc() || end == text.data() + i)
        return std::nullopt;
    text.remove_prefix(static_cast<size_t>(end - text.data()));
    return value;
}

} // namespace

std::optional<platform::MemoryReading> parse_meminfo(std::string_view text)
{
    // These are optional so that a missing line differs from a real 0; missing Buffers or Cached
    // simply count as 0.
    std::optional<std::uint64_t> total, available, free_kb;
    std::uint64_t buffers = 0, cached = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        std::string_view line = next_line(text, pos);
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        const std::string_view key = line.substr(0, colon);
        line.remove_prefix(colon + 1);
        const std::optional<std::uint64_t> value = take_number(line);
        if (!value)
            continue;
        // Whole keys are compared, so "SwapCached" is not taken for "Cached".
        if (key == "MemTotal")
            total = value;
        else if (key == "MemAvailable")
            available = value;
        else if (key == "MemFree")
            free_kb = value;
        else if (key == "Buffers")
            buffers = *value;
        else if (key == "Cached")
            cached = *value;
    }
    if (!total || *total == 0)
        return std::nullopt;
    if (!available) {
        if (!free_kb)
            return std::nullopt;
        available = *free_kb + buffers + cached;
    }
    // The cap keeps the unsigned subtraction from wrapping when the estimate exceeds the total.
    // With a total of 8000 kB and 6000 available, 2000 * 1024 = 2048000 bytes are in use.
    const std::uint64_t free_part = std::min(*available, *total);
    return platform::MemoryReading{*total * 1024, (*total - free_part) * 1024};
}

std::optional<platform::CpuTimes> parse_proc_stat(std::string_view text)
{
    size_t pos = 0;
    while (pos < text.size()) {
        std::string_view line = next_line(text, pos);
        // The summary line is "cpu" followed by blanks; "cpu0", "cpu1", ... are single processors.
        if (line.size() < 4 || line.substr(0, 3) != "cpu" || !is_blank(line[3]))
            continue;
        line.remove_prefix(3);
        std::array<std::uint64_t, 8> fields{}; // user nice system idle iowait irq softirq steal
        size_t count = 0;
        // Stops at the array's end or where the line runs out; fields not read stay 0 and add
        // nothing to the sum.
        while (count < fields.size()) {
            const std::optional<std::uint64_t> value = take_number(line);
            if (!value)
                break;
            fields[count++] = *value;
        }
        if (count < 4)
            return std::nullopt;
        std::uint64_t total = 0;
        for (const std::uint64_t field : fields)
            total += field;
        // For "cpu 10 0 5 80 5" the total is 100 and idle is 85, so 15 is returned as busy.
        const std::uint64_t idle = fields[3] + fields[4];
        return platform::CpuTimes{total - idle, total};
    }
    return std::nullopt;
}

std::optional<ProcessStat> parse_process_stat(std::string_view text)
{
    const size_t open = text.find('(');
    const size_t close = text.rfind(')');
    // A ')' before the first '(' would make the name's length below wrap around.
    if (open == std::string_view::npos || close == std::string_view::npos || close < open)
        return std::nullopt;
    ProcessStat stat;
    std::string_view head = text.substr(0, open);
    const std::optional<std::uint64_t> pid = take_number(head);
    if (!pid)
        return std::nullopt;
    stat.pid = static_cast<std::int64_t>(*pid);
    stat.comm = std::string(text.substr(open + 1, close - open - 1));

    std::string_view rest = text.substr(close + 1);
    // The state is a letter, which take_number cannot read, so its blanks are skipped by hand.
    while (!rest.empty() && is_blank(rest.front()))
        rest.remove_prefix(1);
    if (rest.empty())
        return std::nullopt;
    stat.state = rest.front();
    rest.remove_prefix(1);
    // ppid pgrp session tty_nr tpgid flags minflt cminflt majflt cmajflt utime stime; tty_nr and tpgid
    // can be negative, so they are skipped as words.
    std::array<std::uint64_t, 12> fields{};
    for (size_t i = 0; i < fields.size(); ++i) {
        // take_number rejects a minus sign, so it is dropped first: -1 is stored as 1, and neither
        // field is used later.
        if (i == 3 || i == 4) {
            while (!rest.empty() && is_blank(rest.front()))
                rest.remove_prefix(1);
            if (!rest.empty() && rest.front() == '-')
                rest.remove_prefix(1);
        }
        const std::optional<std::uint64_t> value = take_number(rest);
        if (!value)
            return std::nullopt;
        fields[i] = *value;
    }
    stat.ppid = static_cast<std::int64_t>(fields[0]);
    stat.pgrp = static_cast<std::int64_t>(fields[1]);
    stat.session = static_cast<std::int64_t>(fields[2]);
    // Index 0 is the line's fourth field, so utime, the fourteenth, is at index 10.
    stat.utime = fields[10];
    stat.stime = fields[11];
    return stat;
}

std::optional<std::uint64_t> parse_statm_resident(std::string_view text)
{
    // The first number is read only to move past it: "500 120 30" gives 120.
    if (!take_number(text))
        return std::nullopt;
    return take_number(text);
}
