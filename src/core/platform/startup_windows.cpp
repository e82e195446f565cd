#include "core/platform/platform.h"
#include "core/platform/utf16_windows.h"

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

void relaunch_elevated(const std::string &program, const std::string &parameters)
{
    const std::wstring file = win::widen(program);
    const std::wstring params = win::widen(parameters);
    ShellExecuteW(nullptr, L"runas", file.c_str(), params.c_str(), nullptr, SW_SHOWNORMAL);
}

} // namespace platform
