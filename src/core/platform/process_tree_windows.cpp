#include "core/platform/platform.h"

#include "core/netstat_parser.h"

#include <windows.h>

#include <string>
#include <vector>

// Process trees and port listeners through the system's own tools, each started directly (no shell)
// from the system folder, so that a program of the same name in the working directory is never run.

namespace {

std::wstring system_tool(const wchar_t *name)
{
    wchar_t folder[MAX_PATH];
    const UINT size = GetSystemDirectoryW(folder, MAX_PATH);
    if (size == 0 || size >= MAX_PATH)
        return name;
    return std::wstring(folder, size) + L"\\" + name;
}

HANDLE open_null_device()
{
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                       OPEN_EXISTING, 0, nullptr);
}

// Runs `tool` with `arguments` without a window and waits up to `timeout_ms` for it to end. Its
// standard output goes into `output` when given, and is discarded otherwise. False when it could not
// be started.
bool run_tool(const wchar_t *tool, const std::wstring &arguments, DWORD timeout_ms, std::string *output)
{
    const std::wstring program = system_tool(tool);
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
    if (output) {
        char buffer[4096];
        DWORD got = 0;
        while (ReadFile(read_end, buffer, sizeof buffer, &got, nullptr) && got > 0)
            output->append(buffer, got);
        CloseHandle(read_end);
    }
    WaitForSingleObject(info.hProcess, timeout_ms);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return true;
}

bool is_utf8(const std::string &text)
{
    return text.empty() || MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                               static_cast<int>(text.size()), nullptr, 0) > 0;
}

DWORD remaining(ULONGLONG deadline)
{
    const ULONGLONG now = GetTickCount64();
    return now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
}

} // namespace

namespace platform {

CommandShell command_shell()
{
    return {"cmd.exe", "/C"};
}

std::string bundled_php_name()
{
    return "php.exe";
}

void start_own_process_group()
{
}

bool end_process_tree(std::int64_t pid, int timeout_ms)
{
    if (pid <= 0)
        return true;
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(timeout_ms);
    HANDLE root = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    run_tool(L"taskkill.exe", L"/F /T /PID " + std::to_wstring(pid), remaining(deadline), nullptr);
    if (!root)
        return true;
    const bool gone = WaitForSingleObject(root, remaining(deadline)) == WAIT_OBJECT_0;
    CloseHandle(root);
    return gone;
}

bool free_port(const std::string &port, int timeout_ms)
{
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(timeout_ms);
    std::string output;
    if (!run_tool(L"netstat.exe", L"-ano", remaining(deadline), &output) || !is_utf8(output))
        return false;

    const DWORD self = GetCurrentProcessId();
    std::vector<HANDLE> ending;
    for (const std::int64_t pid : netstat_listening_pids(output, port)) {
        if (pid == static_cast<std::int64_t>(self) || pid > 0xFFFFFFFFLL)
            continue;
        if (HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid)))
            ending.push_back(process);
        run_tool(L"taskkill.exe", L"/F /PID " + std::to_wstring(pid), remaining(deadline), nullptr);
    }
    bool gone = true;
    for (HANDLE process : ending) {
        if (WaitForSingleObject(process, remaining(deadline)) != WAIT_OBJECT_0)
            gone = false;
        CloseHandle(process);
    }
    return gone;
}

} // namespace platform
