#pragma once

// What the program needs from the operating system. One implementation per system:
// *_windows.cpp (Win32, no Qt headers) and *_posix.cpp; CMake compiles one set.

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// --- Start-up --------------------------------------------------------------------------------

// Gives the process its taskbar identity (Windows: explicit AppUserModelID). Failures are ignored.
void set_taskbar_identity(const std::string &app_id);

// True when the process runs with administrator rights; a failed check counts as false.
// Systems without elevation report true: the program runs as the user there.
bool is_user_admin();

// Starts `program` with `parameters` through the elevation prompt (Windows "runas"); the result is
// ignored by the caller, which exits afterwards.
void relaunch_elevated(const std::string &program, const std::string &parameters);

// --- File trees ------------------------------------------------------------------------------

// True when `system_code` (errno on POSIX, GetLastError() on Windows) means access was denied: missing
// permission, an operation the system does not allow, or on Windows a file held open by another process.
bool is_access_denied(int system_code);

} // namespace platform
