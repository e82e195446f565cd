#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

// The process ids that listen on TCP `port` (decimal text) according to the output of "netstat -ano":
// every line that holds the word LISTENING and whose second field, the local address, ends with a
// colon followed by `port` ("0.0.0.0:80", "[::]:80"; port 80 does not match "0.0.0.0:8080"). The
// line's last field is the process id when it consists of digits only and is above 0. Fields are
// split at any whitespace, so the CR of CR LF lines does not matter. Each id is listed once, in the
// order first seen. The state word is matched in English only. No Qt here: the Windows layer uses it.
std::vector<std::int64_t> netstat_listening_pids(std::string_view output, std::string_view port);
