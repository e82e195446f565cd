/*
 * Measures the processes of a service tree, finds which processes listen on a port and asks a tree
 * to end. The tree functions fetch their members afresh from win::tree_members, so nothing is
 * cached between calls, and a process may vanish between being listed and being opened; the loops
 * pass over such a process. The port lookup does not go through the tree: it runs from the port
 * text to the owners in the TCP tables and then to their names in a snapshot.
 */
#include "core/platform/platform.h"
#include "core/platform/tcp_port_text.h"

#include <map>
#include <set>

// clang-format off
#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>
#include <psapi.h>
#include <tlhelp32.h>
// clang-format on

#include "core/platform/process_tree_windows.h"
#include "core/platform/utf16_windows.h"

// Usage of a service tree and the owners of a listening port through the tree's members (see
// process_tree_windows.h), process times, working sets, the TCP tables and the process snapshot.

namespace {

// The executable file name of every process of a snapshot, by process id.
std::map<DWORD, std::wstring> process_names()
{
    std::map<DWORD, std::wstring> names;
    const HANDLE handle = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    // With no snapshot the map stays empty, and port_holders still reports the owners' ids, with
    // empty names.
    if (handle == INVALID_HANDLE_VALUE)
        return names;
    PROCESSENTRY32W entry{};
    // Process32FirstW fails unless dwSize holds the size of the structure.
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32FirstW(handle, &entry); more; more = ::Process32NextW(handle, &entry))
        names[entry.th32ProcessID] = entry.szExeFile;
    ::CloseHandle(handle);
    return names;
}

std::uint64_t to_u64(const FILETIME &time)
{
    // The high half is widened before the shift, because shifting a 32-bit value by 32 bits is
    // undefined. High 1 and low 5 give 4294967301.
    return (std::uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// The owners of listening sockets on `port` in the IPv4 and IPv6 TCP tables.
std::set<DWORD> listening_owners(std::uint16_t port)
{
    std::set<DWORD> owners;
    for (const ULONG family : {ULONG(AF_INET), ULONG(AF_INET6)}) {
        std::vector<unsigned char> buffer;
        DWORD size = 0;
        DWORD result = ERROR_INSUFFICIENT_BUFFER;
        // The first call has no buffer and only learns the size. The table can grow before the
        // next call, so a buffer that is still too small is enlarged and tried again, in four
        // calls at most.
        for (int attempt = 0; attempt < 4 && result == ERROR_INSUFFICIENT_BUFFER; ++attempt) {
            buffer.resize(size);
            result = ::GetExtendedTcpTable(buffer.empty() ? nullptr : buffer.data(), &size, FALSE, family,
                                           TCP_TABLE_OWNER_PID_LISTENER, 0);
        }
        if (result != NO_ERROR || buffer.empty())
            continue;
        if (family == AF_INET) {
            const auto *table = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID *>(buffer.data());
            for (DWORD i = 0; i < table->dwNumEntries; ++i) {
                // The port is stored in network byte order: 8080 (0x1F90) reads as 0x901F until
                // ntohs swaps it.
                if (::ntohs(static_cast<u_short>(table->table[i].dwLocalPort)) == port &&
                    table->table[i].dwOwningPid)
                    owners.insert(table->table[i].dwOwningPid);
            }
        } else {
            const auto *table = reinterpret_cast<const MIB_TCP6TABLE_OWNER_PID *>(buffer.data());
            for (DWORD i = 0; i < table->dwNumEntries; ++i) {
                if (::ntohs(static_cast<u_short>(table->table[i].dwLocalPort)) == port &&
                    table->table[i].dwOwningPid)
                    owners.insert(table->table[i].dwOwningPid);
            }
        }
    }
    return owners;
}

} // namespace

namespace platform {

std::optional<TreeUsage> read_tree_usage(std::int64_t pid)
{
    if (pid <= 0)
        return std::nullopt;
    const std::set<DWORD> members = win::tree_members(static_cast<DWORD>(pid));
    // The root is missing once it has exited, even while its job still holds children; the result
    // is then no reading at all.
    if (!members.count(static_cast<DWORD>(pid)))
        return std::nullopt;
    TreeUsage usage;
    for (const DWORD member : members) {
        const HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, member);
        if (!process)
            continue;
        FILETIME created{}, exited{}, kernel{}, user{};
        DWORD code = 0;
        // An ended process can still be opened while a handle to it exists, so the exit code
        // decides whether it counts. Its processor time leaves the sum with it, so cpu_ns can fall
        // between two readings.
        if (::GetExitCodeProcess(process, &code) && code == STILL_ACTIVE &&
            ::GetProcessTimes(process, &created, &exited, &kernel, &user)) {
            usage.cpu_ns += (to_u64(kernel) + to_u64(user)) * 100; // 100 ns units
            PROCESS_MEMORY_COUNTERS counters{};
            counters.cb = sizeof counters;
            if (::K32GetProcessMemoryInfo(process, &counters, sizeof counters))
                usage.resident_bytes += counters.WorkingSetSize;
            ++usage.processes;
        }
        ::CloseHandle(process);
    }
    return usage;
}

bool in_process_tree(std::int64_t root, std::int64_t pid)
{
    if (root <= 0 || pid <= 0)
        return false;
    // False for the calling process too, since tree_members leaves it out.
    return win::tree_members(static_cast<DWORD>(root)).count(static_cast<DWORD>(pid)) > 0;
}

std::vector<PortHolder> port_holders(const std::string &port)
{
    const std::optional<std::uint16_t> parsed = tcp_port::parse(port);
    if (!parsed)
        return {};
    const std::set<DWORD> owners = listening_owners(*parsed);
    if (owners.empty())
        return {};
    const std::map<DWORD, std::wstring> names = process_names();
    std::vector<PortHolder> holders;
    // The set gives one entry per process, in ascending id order, even for a process listening on
    // both IPv4 and IPv6. One that is gone by the time of the snapshot keeps its id and gets an
    // empty name.
    for (const DWORD owner : owners) {
        const auto name = names.find(owner);
        holders.push_back(
            {std::int64_t(owner), name == names.end() ? std::string() : win::narrow(name->second)});
    }
    return holders;
}

BOOL CALLBACK close_window(HWND window, LPARAM members)
{
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    // The close is posted, not sent, so a window that has stopped responding cannot hold up the
    // caller.
    if (reinterpret_cast<const std::set<DWORD> *>(members)->count(owner))
        ::PostMessageW(window, WM_CLOSE, 0, 0);
    // TRUE keeps EnumWindows going, as a tree can own several windows.
    return TRUE;
}

// Requests the end and then waits: true once no member is found running, false when the grace time
// runs out first. Nothing is killed here.
bool ask_process_tree_to_end(std::int64_t pid, int grace_ms)
{
    if (pid <= 0)
        return true;
    std::set<DWORD> members = win::tree_members(static_cast<DWORD>(pid));
    if (members.empty())
        return true;
    // A console program in a process group of its own (service_creation_flags) gets a break; a program
    // with windows a close. The break can only be sent from the service's own console: this program
    // attaches to it for that moment and ignores the break itself.
    const bool had_console = ::GetConsoleWindow() != nullptr;
    // A process can be attached to one console at most, so attaching is tried only when this
    // program has none.
    if (!had_console && ::AttachConsole(static_cast<DWORD>(pid))) {
        ::SetConsoleCtrlHandler(nullptr, TRUE);
        ::GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, static_cast<DWORD>(pid));
        ::FreeConsole();
        ::SetConsoleCtrlHandler(nullptr, FALSE);
    } else {
        ::GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, static_cast<DWORD>(pid));
    }
    ::EnumWindows(&close_window, reinterpret_cast<LPARAM>(&members));
    // A negative grace counts as 0, which gives a single check without waiting.
    const ULONGLONG deadline = ::GetTickCount64() + ULONGLONG(grace_ms > 0 ? grace_ms : 0);
    for (;;) {
        bool alive = false;
        // The members are read again in each round, so a child started during the wait has to end
        // as well. A zero wait that times out means the process is still running.
        for (const DWORD member : win::tree_members(static_cast<DWORD>(pid))) {
            if (const HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, member)) {
                alive = alive || ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
                ::CloseHandle(process);
            }
        }
        if (!alive)
            return true;
        if (::GetTickCount64() >= deadline)
            return false;
        ::Sleep(10);
    }
}

} // namespace platform
