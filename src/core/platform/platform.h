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

// --- Start with logon ------------------------------------------------------------------------

// The outcome of changing the logon start. `error` is the system's text when `ok` is false.
struct AutostartResult {
    bool ok = false;
    bool changed = false; // enable: always; disable: an entry existed and was removed
    std::string command;  // enable: the command text as written
    std::string error;
};

// False on systems where the program knows no per-user logon start.
bool autostart_supported();

// Starts `arguments` (program first, UTF-8) when the current user logs on, under the entry `name`,
// replacing an earlier one. Windows: the REG_SZ value `name` under the key
// HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Run, each argument in double quotes.
// Linux: the XDG autostart entry `name`.desktop in $XDG_CONFIG_HOME/autostart (default
// ~/.config/autostart), its Exec line quoted as desktop entries require.
AutostartResult autostart_enable(const std::string &name, const std::vector<std::string> &arguments);

// Removes the entry `name`; a missing entry counts as done.
AutostartResult autostart_disable(const std::string &name);

} // namespace platform
