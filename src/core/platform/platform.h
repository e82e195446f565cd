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

} // namespace platform

// --- Session end ---------------------------------------------------------------------------

namespace platform {

// A descriptor that becomes readable when the process is asked to terminate (SIGTERM, SIGHUP or
// SIGINT, as sent when the desktop session ends), so the event loop can quit in order and stop the
// services first. -1 where the system has no such signals (Windows ends a session through the
// application's own window messages).
int termination_request_fd();

} // namespace platform
