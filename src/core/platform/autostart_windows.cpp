#include "core/platform/platform.h"
#include "core/platform/command_line_windows.h"
#include "core/platform/utf16_windows.h"

#include <windows.h>

// Windows starts the values of the current user's Run key at logon.

namespace {

using platform::win::narrow;
using platform::win::widen;

constexpr const wchar_t *run_key_path = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// The system's message for a registry status code.
std::string error_text(LSTATUS status)
{
    wchar_t *buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(status), 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    std::wstring message = length > 0 && buffer ? std::wstring(buffer, length) : std::wstring();
    if (buffer)
        LocalFree(buffer);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '))
        message.pop_back();
    const std::string code = "[WinError " + std::to_string(status) + "]";
    return message.empty() ? code : code + " " + narrow(message);
}

} // namespace

namespace platform {

bool autostart_supported()
{
    return true;
}

AutostartResult autostart_enable(const std::string &name, const std::vector<std::string> &arguments,
                                 const std::string &working_directory)
{
    AutostartResult result;
    // A logon start runs in the system's folder: the program is told where to work instead.
    std::vector<std::string> command = arguments;
    if (!working_directory.empty()) {
        command.push_back("--workdir");
        command.push_back(working_directory);
    }
    result.command = win::command_line(command);

    // A fresh profile may have no Run key yet: it is made, as Windows itself would.
    HKEY key = nullptr;
    LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, run_key_path, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                     KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS) {
        result.error = error_text(status);
        return result;
    }
    const std::wstring value = widen(result.command);
    const auto size = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
    status = RegSetValueExW(key, widen(name).c_str(), 0, REG_SZ,
                            reinterpret_cast<const BYTE *>(value.c_str()), size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) {
        result.error = error_text(status);
        return result;
    }
    result.ok = true;
    result.changed = true;
    return result;
}

AutostartResult autostart_disable(const std::string &name)
{
    AutostartResult result;
    HKEY key = nullptr;
    LSTATUS status = RegOpenKeyExW(HKEY_CURRENT_USER, run_key_path, 0, KEY_ALL_ACCESS, &key);
    if (status == ERROR_FILE_NOT_FOUND) {
        result.ok = true; // no Run key, so no value to remove
        return result;
    }
    if (status != ERROR_SUCCESS) {
        result.error = error_text(status);
        return result;
    }
    status = RegDeleteValueW(key, widen(name).c_str());
    RegCloseKey(key);
    if (status == ERROR_FILE_NOT_FOUND) {
        result.ok = true;
        return result;
    }
    if (status != ERROR_SUCCESS) {
        result.error = error_text(status);
        return result;
    }
    result.ok = true;
    result.changed = true;
    return result;
}

} // namespace platform
