/*
 * Scans netstat text line by line, without copying it: lines and fields are views into the
 * caller's buffer. A line must pass the state, address and process id checks in turn before its id
 * is collected.
 */
#include "core/platform/netstat_parser.h"

#include <algorithm>
#include <charconv>
#include <string>

namespace {

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::vector<std::string_view> fields_of(std::string_view line)
{
    std::vector<std::string_view> fields;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && is_space(line[i]))
            ++i;
        const size_t start = i;
        while (i < line.size() && !is_space(line[i]))
            ++i;
        // Trailing whitespace leaves i equal to start, so no empty field is added.
        if (i > start)
            fields.push_back(line.substr(start, i - start));
    }
    return fields;
}

} // namespace

std::vector<std::int64_t> netstat_listening_pids(std::string_view output, std::string_view port)
{
    std::vector<std::int64_t> pids;
    if (port.empty())
        return pids;
    const std::string suffix = ":" + std::string(port);
    size_t start = 0;
    while (start <= output.size()) {
        size_t end = output.find('\n', start);
        if (end == std::string_view::npos)
            end = output.size();
        const std::string_view line = output.substr(start, end - start);
        // Advanced before the checks, so that each continue moves on. After the last line start is
        // size + 1, which ends the loop.
        start = end + 1;

        if (line.find("LISTENING") == std::string_view::npos)
            continue;
        const auto fields = fields_of(line);
        if (fields.size() < 2 || !fields[1].ends_with(suffix))
            continue;
        const std::string_view last = fields.back();
        // Rules out a minus sign, which from_chars would accept.
        if (!std::all_of(last.begin(), last.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        std::int64_t pid = 0;
        const auto [ptr, ec] = std::from_chars(last.data(), last.data() + last.size(), pid);
        // An id too large for 64 bits fails here through ec and is skipped, as is 0.
        if (ec != std::errc() || ptr != last.data() + last.size() || pid <= 0)
            continue;
        if (std::find(pids.begin(), pids.end(), pid) == pids.end())
            pids.push_back(pid);
    }
    return pids;
}
