#include "core/platform/platform.h"

// winsock2.h must come before windows.h, which the other headers bring.
// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>
#include <tlhelp32.h>
// clang-format on

#include "core/platform/netstat_parser.h"
#include "core/platform/process_tree_windows.h"
#include "core/platform/utf16_windows.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

// Process trees and port listeners. Every service runs in a job object of its own, which holds each
// process the service starts, however deep and whether or not its parent is still alive; ending the job
// ends them all. A tree without a job (the job could not be made) is followed through the parent links
// of process snapshots. The system's own tools (taskkill, netstat) are started directly (no shell) from the
// system folder only, so that a program of the same name in the working directory is never run.

namespace {

constexpr DWORD POLL_MS = 20;

// The full path of a program in the system folder; empty when that folder cannot be found, so that a
// bare name is never resolved against the current directory.
std::wstring system_tool(const wchar_t *name)
{
    std::wstring folder(MAX_PATH, L'\0');
    for (;;) {
        const UINT size = GetSystemDirectoryW(folder.data(), static_cast<UINT>(folder.size()));
        if (size == 0)
            return {};
        if (size < folder.size()) {
            folder.resize(size);
            return folder + L"\\" + name;
        }
        folder.resize(size);
    }
}

HANDLE open_null_device()
{
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                       OPEN_EXISTING, 0, nullptr);
}

DWORD remaining(ULONGLONG deadline)
{
    const ULONGLONG now = GetTickCount64();
    return now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
}

// Moves what the pipe holds now into `output` without blocking; false once the pipe is closed.
bool drain(HANDLE pipe, std::string &output)
{
    for (;;) {
        DWORD available = 0;
        if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr))
            return false;
        if (available == 0)
            return true;
        char buffer[4096];
        DWORD got = 0;
        if (!ReadFile(pipe, buffer, available < sizeof buffer ? available : sizeof buffer, &got, nullptr))
            return false;
        output.append(buffer, got);
    }
}

// Runs the system tool `tool` with `arguments` without a window, until it ends or `deadline` (a
// GetTickCount64 value) passes; a tool still running then is ended. Its standard output goes into
// `output` when given (read while it runs, so the deadline covers the reading too) and is discarded
// otherwise. True when the tool ran to its end; its exit code goes to `exit_code` when given.
bool run_tool(const wchar_t *tool, const std::wstring &arguments, ULONGLONG deadline, std::string *output,
              DWORD *exit_code = nullptr)
{
    const std::wstring program = system_tool(tool);
    if (program.empty())
        return false;
    std::wstring command_line = L"\"" + program + L"\" " + arguments;

    HANDLE null_device = open_null_device();
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    if (output) {
        SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        if (!CreatePipe(&read_end, &write_end, &inherit, 0)) {
            CloseHandle(null_device);
            return false;
        }
        SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    }

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = null_device;
    startup.hStdOutput = output ? write_end : null_device;
    startup.hStdError = null_device;
    PROCESS_INFORMATION info{};
    const BOOL started = CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                                        CREATE_NO_WINDOW, nullptr, nullptr, &startup, &info);
    if (write_end)
        CloseHandle(write_end);
    if (null_device != INVALID_HANDLE_VALUE)
        CloseHandle(null_device);
    if (!started) {
        if (read_end)
            CloseHandle(read_end);
        return false;
    }
    CloseHandle(info.hThread);

    bool ended = false;
    for (;;) {
        if (output && !drain(read_end, *output)) {
            // The tool closed its output: only its end is left to wait for.
            ended = WaitForSingleObject(info.hProcess, remaining(deadline)) == WAIT_OBJECT_0;
            break;
        }
        if (WaitForSingleObject(info.hProcess,
                                output ? (remaining(deadline) < POLL_MS ? remaining(deadline) : POLL_MS)
                                       : remaining(deadline)) == WAIT_OBJECT_0) {
            ended = true;
            if (output)
                drain(read_end, *output);
            break;
        }
        if (remaining(deadline) == 0)
            break;
    }
    if (!ended)
        TerminateProcess(info.hProcess, 1);
    else if (exit_code)
        GetExitCodeProcess(info.hProcess, exit_code);
    if (read_end)
        CloseHandle(read_end);
    CloseHandle(info.hProcess);
    return ended;
}

bool is_utf8(const std::string &text)
{
    return text.empty() || MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                               static_cast<int>(text.size()), nullptr, 0) > 0;
}

// The job object of each service, by the process id of its root.
std::mutex jobs_mutex;
std::map<DWORD, HANDLE> jobs;

HANDLE take_job(DWORD pid)
{
    const std::lock_guard lock(jobs_mutex);
    const auto it = jobs.find(pid);
    if (it == jobs.end())
        return nullptr;
    HANDLE job = it->second;
    jobs.erase(it);
    return job;
}

// Lets every thread of the newly created (suspended) process `pid` run.
void resume_process(DWORD pid)
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID != pid)
            continue;
        if (HANDLE thread = OpenThread(THREAD_SUSPEND_RESUME, FALSE, entry.th32ThreadID)) {
            ResumeThread(thread);
            CloseHandle(thread);
        }
    }
    CloseHandle(snapshot);
}

// The ids of the processes in `job`; empty also when it cannot be asked.
std::vector<DWORD> job_processes(HANDLE job)
{
    constexpr size_t header = offsetof(JOBOBJECT_BASIC_PROCESS_ID_LIST, ProcessIdList);
    for (size_t capacity = 64; capacity <= 65536; capacity *= 4) {
        const size_t bytes = header + capacity * sizeof(ULONG_PTR);
        std::vector<ULONG_PTR> buffer(bytes / sizeof(ULONG_PTR) + 1);
        auto *list = reinterpret_cast<JOBOBJECT_BASIC_PROCESS_ID_LIST *>(buffer.data());
        const BOOL read = QueryInformationJobObject(job, JobObjectBasicProcessIdList, list,
                                                    static_cast<DWORD>(bytes), nullptr);
        if (!read && GetLastError() != ERROR_MORE_DATA)
            return {};
        if (read && list->NumberOfProcessIdsInList >= list->NumberOfAssignedProcesses) {
            std::vector<DWORD> ids;
            for (DWORD i = 0; i < list->NumberOfProcessIdsInList; ++i)
                ids.push_back(static_cast<DWORD>(list->ProcessIdList[i]));
            return ids;
        }
    }
    return {};
}

// Ends the tree rooted at `id` (`root` a handle to it, or nullptr when it is gone) that has no job: the
// root and its descendants through the parent links of process snapshots, round after round until a
// round finds none of them alive. Each member is held open from when it is found, so that its id cannot
// be given to another process meanwhile and the links to it keep meaning it. True when all are gone.
bool end_linked_tree(DWORD id, HANDLE root, ULONGLONG deadline)
{
    if (!root)
        return true;
    std::map<DWORD, ULONGLONG> members{{id, platform::win::creation_time(root)}};
    std::map<DWORD, HANDLE> held{{id, root}};
    bool gone = false;
    for (;;) {
        if (members[id] != 0) {
            std::map<DWORD, ULONGLONG> found = members;
            platform::win::add_descendants(
                platform::win::process_links(), [](DWORD pid) { return platform::win::creation_time(pid); },
                found);
            for (const auto &[pid, created] : found) {
                if (held.count(pid))
                    continue;
                HANDLE process = OpenProcess(
                    SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
                // Only the process the snapshot showed, not one that has taken its id since.
                if (process && platform::win::creation_time(process) == created) {
                    held[pid] = process;
                    members[pid] = created;
                } else if (process) {
                    CloseHandle(process);
                }
            }
        }
        bool alive = false;
        for (const auto &[pid, process] : held) {
            if (WaitForSingleObject(process, 0) == WAIT_TIMEOUT) {
                TerminateProcess(process, 1);
                alive = true;
            }
        }
        if (!alive) {
            gone = true;
            break;
        }
        if (remaining(deadline) == 0)
            break;
        Sleep(remaining(deadline) < POLL_MS ? remaining(deadline) : POLL_MS);
    }
    for (const auto &[pid, process] : held)
        CloseHandle(process);
    return gone;
}

// The number of processes still in `job`; 0 also when it cannot be asked.
DWORD active_processes(HANDLE job)
{
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info{};
    if (!QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &info, sizeof info, nullptr))
        return 0;
    return info.ActiveProcesses;
}

// Whether the system's TCP tables could be read, and the owners of the listeners on `port` in them.
bool table_listeners(int port, std::set<DWORD> &owners)
{
    bool read_any = false;
    for (const ULONG family : {static_cast<ULONG>(AF_INET), static_cast<ULONG>(AF_INET6)}) {
        std::vector<unsigned char> buffer(16 * 1024);
        DWORD size = static_cast<DWORD>(buffer.size());
        DWORD status = ERROR_INSUFFICIENT_BUFFER;
        for (int attempt = 0; attempt < 4 && status == ERROR_INSUFFICIENT_BUFFER; ++attempt) {
            buffer.resize(size);
            status =
                GetExtendedTcpTable(buffer.data(), &size, FALSE, family, TCP_TABLE_OWNER_PID_LISTENER, 0);
        }
        if (status != NO_ERROR)
            continue;
        read_any = true;
        if (family == AF_INET) {
            const auto *table = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID *>(buffer.data());
            for (DWORD i = 0; i < table->dwNumEntries; ++i) {
                if (ntohs(static_cast<u_short>(table->table[i].dwLocalPort)) == port)
                    owners.insert(table->table[i].dwOwningPid);
            }
        } else {
            const auto *table = reinterpret_cast<const MIB_TCP6TABLE_OWNER_PID *>(buffer.data());
            for (DWORD i = 0; i < table->dwNumEntries; ++i) {
                if (ntohs(static_cast<u_short>(table->table[i].dwLocalPort)) == port)
                    owners.insert(table->table[i].dwOwningPid);
            }
        }
    }
    return read_any;
}

// The owners of the listeners on `port`: from the system's TCP tables, which need no child process and
// no language; from netstat's output when the tables cannot be read. False when neither answered.
bool port_listeners(const std::string &port, int number, ULONGLONG deadline, std::set<DWORD> &owners)
{
    if (table_listeners(number, owners))
        return true;
    std::string output;
    if (!run_tool(L"netstat.exe", L"-ano", deadline, &output) || !is_utf8(output))
        return false;
    for (const std::int64_t pid : netstat_listening_pids(output, port)) {
        if (pid <= 0xFFFFFFFFLL)
            owners.insert(static_cast<DWORD>(pid));
    }
    return true;
}

} // namespace

namespace platform {

CommandShell command_shell()
{
    return {win::narrow(system_tool(L"cmd.exe")), "/C"};
}

std::string bundled_php_name()
{
    return "php.exe";
}

void start_own_process_group()
{
}

unsigned long service_creation_flags()
{
    // A process group of its own, so that a stop can send the service a console break without
    // reaching this program or another service.
    return CREATE_SUSPENDED | CREATE_NEW_PROCESS_GROUP;
}

bool adopt_service_process(std::int64_t pid)
{
    if (pid <= 0 || pid > 0xFFFFFFFFLL)
        return false;
    const auto id = static_cast<DWORD>(pid);
    // The process was created suspended: it has run no instruction of its own, so it cannot have started
    // anything yet. Once it is in the job, every process it starts is born inside the job too (breaking
    // away is not allowed), so there is no moment at which a descendant exists outside the job.
    bool adopted = false;
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    HANDLE process = OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE, FALSE, id);
    if (job && process && AssignProcessToJobObject(job, process)) {
        const std::lock_guard lock(jobs_mutex);
        if (HANDLE earlier = jobs[id])
            CloseHandle(earlier);
        jobs[id] = job;
        adopted = true;
    } else if (job) {
        CloseHandle(job);
    }
    if (process)
        CloseHandle(process);
    resume_process(id);
    return adopted;
}

bool end_process_tree(std::int64_t pid, int timeout_ms)
{
    if (pid <= 0 || pid > 0xFFFFFFFFLL)
        return true;
    const auto id = static_cast<DWORD>(pid);
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(timeout_ms < 0 ? 0 : timeout_ms);
    HANDLE root = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
    HANDLE job = take_job(id);
    if (!job)
        return end_linked_tree(id, root, deadline);

    // The root was in the job before it ran: every process of the tree is in it.
    TerminateJobObject(job, 1);
    bool job_empty = false;
    while (!(job_empty = active_processes(job) == 0) && remaining(deadline) > 0)
        Sleep(remaining(deadline) < POLL_MS ? remaining(deadline) : POLL_MS);
    CloseHandle(job);
    bool gone = true;
    if (root) {
        gone = WaitForSingleObject(root, remaining(deadline)) == WAIT_OBJECT_0;
        CloseHandle(root);
    }
    return job_empty && gone;
}

bool free_port(const std::string &port, int timeout_ms)
{
    int number = 0;
    for (const char c : port) {
        if (c < '0' || c > '9' || number > 65535)
            return true;
        number = number * 10 + (c - '0');
    }
    if (port.empty() || number <= 0 || number > 65535)
        return true;

    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(timeout_ms < 0 ? 0 : timeout_ms);
    const DWORD self = GetCurrentProcessId();
    std::set<DWORD> ended;
    for (;;) {
        std::set<DWORD> owners;
        if (!port_listeners(port, number, deadline, owners))
            return false;
        if (owners.empty())
            return true;
        // Each listener is ended once, and the port is looked at again until it is free or time is up:
        // a listener whose process could not be ended still holds the port, and that is no success.
        // This process itself, and a listener without a known owner (id 0), cannot be ended: when only
        // such listeners are left, waiting would not help.
        bool pending = false;
        for (const DWORD pid : owners) {
            if (pid == 0 || pid == self)
                continue;
            pending = true;
            if (ended.insert(pid).second)
                run_tool(L"taskkill.exe", L"/F /PID " + std::to_wstring(pid), deadline, nullptr);
        }
        if (!pending || remaining(deadline) == 0)
            return false;
        Sleep(remaining(deadline) < POLL_MS ? remaining(deadline) : POLL_MS);
    }
}

} // namespace platform

namespace platform::win {

std::vector<ProcessLink> process_links()
{
    std::vector<ProcessLink> links;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return links;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (entry.th32ProcessID != 0)
            links.push_back({entry.th32ProcessID, entry.th32ParentProcessID});
    }
    CloseHandle(snapshot);
    return links;
}

ULONGLONG creation_time(HANDLE process)
{
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!process || !GetProcessTimes(process, &created, &exited, &kernel, &user))
        return 0;
    return (static_cast<ULONGLONG>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

ULONGLONG creation_time(DWORD pid)
{
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process)
        return 0;
    const ULONGLONG created = creation_time(process);
    CloseHandle(process);
    return created;
}

void add_descendants(const std::vector<ProcessLink> &links, const std::function<ULONGLONG(DWORD)> &created_of,
                     std::map<DWORD, ULONGLONG> &members)
{
    std::multimap<DWORD, DWORD> children; // parent id -> child id
    for (const ProcessLink &link : links) {
        if (link.pid != link.parent)
            children.emplace(link.parent, link.pid);
    }
    std::vector<DWORD> pending;
    for (const auto &[pid, created] : members)
        pending.push_back(pid);
    while (!pending.empty()) {
        const DWORD parent = pending.back();
        pending.pop_back();
        const ULONGLONG parent_created = members[parent];
        const auto [first, last] = children.equal_range(parent);
        for (auto it = first; it != last; ++it) {
            if (members.count(it->second))
                continue;
            const ULONGLONG created = created_of(it->second);
            if (created == 0 || parent_created == 0 || created < parent_created)
                continue;
            members.emplace(it->second, created);
            pending.push_back(it->second);
        }
    }
}

std::set<DWORD> tree_members(DWORD root)
{
    std::set<DWORD> members;
    bool has_job = false;
    {
        const std::lock_guard lock(jobs_mutex);
        if (const auto it = jobs.find(root); it != jobs.end()) {
            has_job = true;
            for (const DWORD pid : job_processes(it->second))
                members.insert(pid);
        }
    }
    if (!has_job) {
        const std::vector<ProcessLink> links = process_links();
        const bool running = std::any_of(links.begin(), links.end(),
                                         [root](const ProcessLink &link) { return link.pid == root; });
        const ULONGLONG created = running ? creation_time(root) : 0;
        if (created != 0) {
            std::map<DWORD, ULONGLONG> found{{root, created}};
            add_descendants(
                links, [](DWORD pid) { return creation_time(pid); }, found);
            for (const auto &[pid, time] : found)
                members.insert(pid);
        }
    }
    members.erase(GetCurrentProcessId());
    return members;
}

} // namespace platform::win
