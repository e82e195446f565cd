/*
 * Sets the taskbar identity, checks for and requests administrator rights, and reads the program's
 * path and arguments, converting between narrow strings and the wide Windows API.
 */
#include "core/platform/platform.h"
#include "core/platform/command_line_windows.h"
#include "core/platform/utf16_windows.h"

#include <malloc.h>
#include <windows.h>
#include <shlobj.h>
#include <shellapi.h>
#include <shobjidl.h>

namespace platform {

void set_taskbar_identity(const std::string &app_id)
{
    SetCurrentProcessExplicitAppUserModelID(win::widen(app_id).c_str());
}

bool is_user_admin()
{
    return IsUserAnAdmin() != FALSE;
}

void relaunch_elevated(const std::string &program, const std::vector<std::string> &arguments)
{
    const std::wstring file = win::widen(program);
    const std::wstring params = win::widen(win::command_line(arguments));
    // The runas verb starts a separate, elevated process; this one goes on running until its
    // caller ends it.
    ShellExecuteW(nullptr, L"runas", file.c_str(), params.c_str(), nullptr, SW_SHOWNORMAL);
}

std::string program_path(const char *argv0)
{
    // The buffer grows until the whole path fits: a long path may exceed MAX_PATH.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD size = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (size == 0)
            return argv0 ? argv0 : std::string();
        // A path that does not fit returns the full buffer size, so only a smaller result is
        // complete: 260 from a buffer of 260 doubles it to 520.
        if (size < path.size()) {
            path.resize(size);
            return win::narrow(path);
        }
        path.resize(path.size() * 2);
    }
}

std::vector<std::string> program_arguments(int, char **)
{
    std::vector<std::string> arguments;
    int count = 0;
    wchar_t **wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide)
        return arguments;
    // Entry 0 is the program itself, so the arguments start at 1.
    for (int i = 1; i < count; ++i)
        arguments.push_back(win::narrow(wide[i]));
    LocalFree(wide);
    return arguments;
}

void release_free_memory()
{
    _heapmin();
}

} // namespace platform
