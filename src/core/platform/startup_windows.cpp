#include "platform.h"

#include <windows.h>
#include <shlobj.h>
#include <shellapi.h>
#include <shobjidl.h>

namespace {

std::wstring widen(const std::string &utf8)
{
    if (utf8.empty())
        return {};
    const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
    return wide;
}

} // namespace

namespace platform {

void set_taskbar_identity(const std::string &app_id)
{
    SetCurrentProcessExplicitAppUserModelID(widen(app_id).c_str());
}

bool is_user_admin()
{
    return IsUserAnAdmin() != FALSE;
}

void relaunch_elevated(const std::string &program, const std::string &parameters)
{
    const std::wstring file = widen(program);
    const std::wstring params = widen(parameters);
    ShellExecuteW(nullptr, L"runas", file.c_str(), params.c_str(), nullptr, SW_SHOWNORMAL);
}

} // namespace platform
