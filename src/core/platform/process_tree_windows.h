#pragma once

// Which processes make up a service tree on Windows: shared by the files that end trees and read their
// usage, so that both count the same processes.

#include <windows.h>

#include <functional>
#include <map>
#include <set>
#include <vector>

namespace platform::win {

// One entry of a process snapshot: the process and the id its parent had.
struct ProcessLink {
    DWORD pid = 0;
    DWORD parent = 0;
};

// The processes of a snapshot; the idle process (0) left out.
std::vector<ProcessLink> process_links();

// When `process` was created (100 ns units since 1601); 0 when that cannot be read.
ULONGLONG creation_time(HANDLE process);

// When the process `pid` was created; 0 when it is gone or cannot be asked.
ULONGLONG creation_time(DWORD pid);

// Adds to `members` (process id -> creation time) every process of `links` that descends from one of
// them: a process whose parent is a member and that was created no earlier than that parent. A parent
// id outlives its process and can be given to another one, so a process older than the member that now
// holds its parent's id is a stranger, never a member; so is one whose creation time (`created_of`, 0
// when unknown) cannot be read.
void add_descendants(const std::vector<ProcessLink> &links, const std::function<ULONGLONG(DWORD)> &created_of,
                     std::map<DWORD, ULONGLONG> &members);

// The processes of the service tree rooted at `root` now, the calling process never among them. With the
// job that adopt_service_process made for `root`: the processes in that job, also those whose parent
// has exited (the root only while it runs). Without one: the root, when it runs, and its descendants
// through the parent links of a snapshot (add_descendants).
std::set<DWORD> tree_members(DWORD root);

} // namespace platform::win
