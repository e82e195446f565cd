#pragma once

// Command lines for Windows programs, which get their arguments as one line of text and split it
// themselves (the C runtime, CommandLineToArgvW).

#include <string>
#include <vector>

namespace platform::win {

// `arguments` (UTF-8) as one command line that the C runtime splits back into exactly them: each
// argument in double quotes, each quote escaped by a backslash, and the backslashes before a quote
// (also before the closing one) doubled; other backslashes stay single.
inline std::string command_line(const std::vector<std::string> &arguments)
{
    std::string line;
    for (const std::string &argument : arguments) {
        if (!line.empty())
            line += ' ';
        line += '"';
        size_t backslashes = 0;
        for (const char c : argument) {
            if (c == '\\') {
                ++backslashes;
                continue;
            }
            if (c == '"')
                backslashes = backslashes * 2 + 1;
            line.append(backslashes, '\\');
            backslashes = 0;
            line += c;
        }
        line.append(backslashes * 2, '\\');
        line += '"';
    }
    return line;
}

} // namespace platform::win
