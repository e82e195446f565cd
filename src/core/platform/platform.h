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

// --- Services --------------------------------------------------------------------------------

// The shell that runs a service's start command, given as one argument after `option`:
// "cmd.exe" with "/C" on Windows, "/bin/sh" with "-c" elsewhere.
struct CommandShell {
    std::string program;
    std::string option;
};
CommandShell command_shell();

// The file name of the PHP executable in a bundled bin/php folder: "php.exe" on Windows, "php" elsewhere.
std::string bundled_php_name();

// Runs inside a newly created child process before its program starts. POSIX: the child leads a
// new session and process group, so that end_process_tree reaches everything it starts, however
// deep. Windows: nothing (taskkill /T follows the parent links instead).
void start_own_process_group();

// Ends the process tree rooted at `pid` by force and waits up to `timeout_ms` until it is gone.
// Windows: taskkill /F /T /PID, then the root process is waited for. POSIX: SIGKILL to the process
// group that `pid` leads (to `pid` alone when it leads none), then the group is waited for until no
// live member is left; a zombie counts as gone once all its threads have ended. True when the tree
// is gone in time.
bool end_process_tree(std::int64_t pid, int timeout_ms);

// Ends by force every process that listens on TCP `port` (decimal text) and waits up to `timeout_ms`
// for them. The calling process itself is never ended. Windows: the listeners come from netstat -ano
// (see netstat_parser.h) and taskkill /F /PID ends each one. POSIX: listening sockets from
// /proc/net/tcp and /proc/net/tcp6, their owners from /proc/<pid>/fd. Failures are silent. True when
// no listener is left in time.
bool free_port(const std::string &port, int timeout_ms);

// --- File trees ------------------------------------------------------------------------------

// True when `system_code` (errno on POSIX, GetLastError() on Windows) means access was denied: missing
// permission, an operation the system does not allow, or on Windows a file held open by another process.
bool is_access_denied(int system_code);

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

// --- Sockets -----------------------------------------------------------------------------------

// Ends the sending half of a connected TCP socket (POSIX shutdown SHUT_WR, Windows SD_SEND): the
// peer reads everything sent so far and then the end of the stream, while this side can still read.
bool shutdown_send(std::intptr_t socket_descriptor);

// --- Session end -------------------------------------------------------------------------------

// A descriptor that becomes readable when the process is asked to terminate (SIGTERM, SIGHUP or
// SIGINT, as sent when the desktop session ends), so the event loop can quit in order and stop the
// services first. -1 where the system has no such signals (Windows ends a session through the
// application's own window messages).
int termination_request_fd();

} // namespace platform
