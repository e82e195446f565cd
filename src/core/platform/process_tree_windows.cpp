#include "core/platform/platform.h"

// winsock2.h must come before windows.h, which the other headers bring.
// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>
#include <tlhelp32.h>
// clang-format on

#include "core/netstat_parser.h"
#include "core/platform/utf16_windows.h"

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

// Process trees and port listeners. Every service runs in a job object of its own, which holds each
// process the service starts, however deep and whether or not its parent is still alive; ending the job
// ends them all. The system's own tools (taskkill, netstat) are started directly (no shell) from the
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
    HANDLE root = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, id);

    bool job_empty = true;
    if (HANDLE job = take_job(id)) {
        TerminateJobObject(job, 1);
        while ((job_empty = active_processes(job) == 0) == false && remaining(deadline) > 0)
            Sleep(POLL_MS);
        CloseHandle(job);
    }
    // Whatever the job did not hold (a process started before it was made, or a tree without a job).
    DWORD exit_code = 0;
    const bool tree_ended =
        run_tool(L"taskkill.exe", L"/F /T /PID " + std::to_wstring(id), deadline, nullptr, &exit_code) &&
        exit_code == 0;
    if (!root)
        return job_empty;
    bool gone = WaitForSingleObject(root, 0) == WAIT_OBJECT_0;
    if (!gone && !tree_ended) {
        // taskkill could not end it (not there, or it failed): the root at least is ended here.
        TerminateProcess(root, 1);
    }
    gone = gone || WaitForSingleObject(root, remaining(deadline)) == WAIT_OBJECT_0;
    CloseHandle(root);
    return gone && job_empty;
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
