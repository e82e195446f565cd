#pragma once

// What the program needs from the operating system. One implementation per system:
// *_windows.cpp (Win32, no Qt headers) and *_posix.cpp; CMake compiles one set, together with the
// files of the layer that no system owns (the parsers of system output, tested on every system).
// The layer sits below the rest of the core: its files include the standard library, the system's
// headers, Qt Core in the POSIX files and one another, and nothing else of core/. The one exception
// is noted where it is made (autostart_posix.cpp).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace platform {

// --- Start-up --------------------------------------------------------------------------------

// Gives the process its taskbar identity (Windows: explicit AppUserModelID). Failures are ignored.
void set_taskbar_identity(const std::string &app_id);

// True when the process runs with administrator rights; a failed check counts as false.
// Systems without elevation report true: the program runs as the user there.
bool is_user_admin();

// Starts `program` with `arguments` (UTF-8) through the elevation prompt (Windows "runas"); the result
// is ignored by the caller, which exits afterwards. Windows: each argument quoted as the C runtime splits
// a command line (see command_line_windows.h), so that it arrives as it was given.
void relaunch_elevated(const std::string &program, const std::vector<std::string> &arguments);

// The full path of the running executable, UTF-8. Windows: GetModuleFileNameW, since the narrow
// argv[0] is in the ANSI code page and loses every letter outside it. Elsewhere `argv0`.
std::string program_path(const char *argv0);

// The command-line arguments after the program name, UTF-8. Windows: split from the wide command
// line by the C runtime's rules (the narrow argv has lost what the ANSI code page cannot hold).
// Elsewhere argv[1..argc-1] as they are.
std::vector<std::string> program_arguments(int argc, char **argv);

// Gives the memory that the C runtime's allocator holds unused back to the system (glibc:
// malloc_trim; Windows: _heapmin). For the end of the start-up, which builds and throws away a lot of
// short-lived data; the allocator keeps such freed pages for reuse, and they would stay counted
// against the program while it sits idle.
void release_free_memory();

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
// new session and process group and becomes a child subreaper (kept across exec), so that whatever
// it starts stays its descendant however it detaches, and end_process_tree reaches all of it.
// Windows: nothing (the job object of adopt_service_process does that).
void start_own_process_group();

// Runs inside a newly created child process before its program starts: the child ends when its
// parent, this program of process id `parent`, ends, a crash or a kill included. Linux: the
// parent-death signal SIGTERM. Windows: nothing.
void end_with_parent(std::int64_t parent);

// Creation flags to add when a service process is created: Windows CREATE_SUSPENDED, so that
// adopt_service_process can put it into a job object before it runs; 0 elsewhere.
unsigned long service_creation_flags();

// Called once right after a service process `pid` was created with service_creation_flags().
// Windows: puts the process into a job object of its own, then lets it run (it is resumed even when
// the job cannot be made). Every process it starts, however deep, belongs to that job, also after its
// parent has exited. True when the process is in the job. Elsewhere nothing to do, and true.
bool adopt_service_process(std::int64_t pid);

// Ends the process tree rooted at `pid` by force and waits up to `timeout_ms` until it is gone.
// Windows: every process of the job that adopt_service_process made for `pid` is ended and waited
// for, and the root process too. Without a job, the root and its descendants through the parent links
// of process snapshots (a child only when created after its parent) are ended round after round until
// none is left; an orphan whose parent had already exited cannot be told from a stranger there.
// POSIX: the root, the members of the session it leads, all their descendants and the members that
// ask_process_tree_to_end left running are stopped (SIGSTOP) scan after scan until all are, then
// killed, the root last, and waited for; a zombie counts as gone once all its threads have ended.
// The root may have ended already: what is left of its tree is ended. Nothing outside the tree is
// signalled, the calling process never. True when the tree is gone in time.
bool end_process_tree(std::int64_t pid, int timeout_ms);

// Ends by force every process that listens on TCP `port` (decimal text) and waits up to `timeout_ms`
// for them; the whole call, the search for listeners included, ends by then. The calling process
// itself is never ended. Windows: the listeners come from the system's TCP tables (owner process ids;
// netstat -ano, see netstat_parser.h, when the tables cannot be read) and taskkill /F /PID ends each
// one. POSIX: listening sockets from /proc/net/tcp and /proc/net/tcp6, their owners from
// /proc/<pid>/fd. Failures are silent. True when no listener is left in time: the port is looked at again
// until then, so a listener that could not be ended (this process, an owner not named by the system, one
// the call may not end) keeps the result false.
bool free_port(const std::string &port, int timeout_ms);

// --- Service usage and port holders -----------------------------------------------------------

// What the processes of one service tree use together: processor time (user and system) in
// nanoseconds since each started, resident memory in bytes, and how many processes were counted.
struct TreeUsage {
    std::uint64_t cpu_ns = 0;
    std::uint64_t resident_bytes = 0;
    int processes = 0;
};

// The usage of the service tree rooted at `pid`: the same processes that end_process_tree would end.
// A process that ends between two readings takes its time with it. Nothing when the root is gone.
// Linux: /proc/<pid>/stat and statm of every member. Windows: the processes of the service's job (also
// those whose parent has exited; none that merely took over the id of an exited member), their times
// and working sets; without a job, the root and its descendants through the parent links of a process
// snapshot, a child only when it was created after its parent.
std::optional<TreeUsage> read_tree_usage(std::int64_t pid);

// Asks the processes of the service tree rooted at `pid` to end, then waits up to `grace_ms` until
// all of them have: the first step of a stop that lets a service finish its work. Linux: the tree is
// stopped (SIGSTOP), every member gets SIGTERM at once, the root right after the others, and all go
// on (SIGCONT); a member found later is asked once too. Those still running when the grace is over
// are kept for the end_process_tree(pid) that must follow, which ends them also when the root has
// ended and no longer adopts them. Windows: a console break to the root's process
// group and a close message to the members' windows (the members as read_tree_usage counts them). True
// when the tree is gone in time.
bool ask_process_tree_to_end(std::int64_t pid, int grace_ms);

// True when `pid` is `root` or one of the processes of the service tree rooted at `root`.
bool in_process_tree(std::int64_t root, std::int64_t pid);

// A process that listens on a TCP port, with its program name ("python3"); the name is empty when
// the system does not tell it.
struct PortHolder {
    std::int64_t pid = 0;
    std::string name;
};

// The processes that listen on TCP `port` (decimal text), each once, lowest id first. Linux: the
// listening sockets of /proc/net/tcp and tcp6, their owners through /proc/<pid>/fd, the name from
// /proc/<pid>/stat. Windows: the owners in the TCP tables, the name from a process snapshot. Empty
// when nothing listens or the system does not tell (another user's process on Linux).
std::vector<PortHolder> port_holders(const std::string &port);

// --- File trees ------------------------------------------------------------------------------

// True when `system_code` (errno on POSIX, GetLastError() on Windows) means access was denied: missing
// permission, an operation the system does not allow, or on Windows a file held open by another process.
bool is_access_denied(int system_code);

// The entries of a folder tree as the walk sees them. A link (symbolic link, or a Windows junction)
// is never followed: it is listed, and removed, as itself.
enum class EntryKind { Missing, File, Folder, Link };

struct FolderEntry {
    std::filesystem::path path; // the folder's path joined with the entry's name
    EntryKind kind;
};

// Errors are the system's codes (errno, GetLastError()) in std::system_category(). On Windows these
// calls are Win32 calls on extended-length ("\\?\") paths, so that paths over 260 characters work and
// the system's own codes (145 "not empty", 32 "in use") come through.

// What `path` is, without following a link. A missing entry is Missing without an error.
EntryKind entry_kind(const std::filesystem::path &path, std::error_code &ec);

// The entries directly inside `folder`, listed completely ("." and ".." left out).
std::vector<FolderEntry> list_folder(const std::filesystem::path &folder, std::error_code &ec);

// Removes one entry of kind `kind`: a file, an empty folder, or a link itself (never its target).
void remove_entry(const std::filesystem::path &path, EntryKind kind, std::error_code &ec);

// Gives `target` the modification time of `source`: files and folders alike, and a link itself, never
// what it points to. POSIX: lstat and utimensat without following links. Windows: both opened with
// backup semantics (which is what opens a folder) and without following a reparse point, GetFileTime
// and SetFileTime.
void copy_modification_time(const std::filesystem::path &source, const std::filesystem::path &target,
                            std::error_code &ec);

// Clears what keeps an entry from being removed or changed, never through a link: a file's read-only
// state; for a folder also the right to list, enter and change it. Failures are ignored.
void make_writable(const std::filesystem::path &path, EntryKind kind);

// What makes a file or folder itself, whatever path names it: the device and inode number (POSIX), the
// volume serial number and file index (Windows). Two paths with equal identities name one entry, also
// when one of them is a bind mount, a second mount of the volume or a link.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t index = 0;
    bool operator==(const FileIdentity &) const = default;
};

// The identity of what `path` names, a link followed; none when it cannot be read (missing, no access).
std::optional<FileIdentity> file_identity(const std::filesystem::path &path);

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
// HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Run (created when missing), each argument
// in double quotes and escaped by the rules the C runtime splits a command line with.
// Linux: the XDG autostart entry `name`.desktop in $XDG_CONFIG_HOME/autostart (default
// ~/.config/autostart), its Exec line quoted as desktop entries require.
// A non-empty `working_directory` is where the logon start runs: the entry's Path key on Linux; on
// Windows the arguments "--workdir" and the folder are added, which the program applies itself.
AutostartResult autostart_enable(const std::string &name, const std::vector<std::string> &arguments,
                                 const std::string &working_directory = {});

// Removes the entry `name`; a missing entry (on Windows also a missing Run key) counts as done.
AutostartResult autostart_disable(const std::string &name);

// --- Sockets -----------------------------------------------------------------------------------

// Ends the sending half of a connected TCP socket (POSIX shutdown SHUT_WR, Windows SD_SEND): the
// peer reads everything sent so far and then the end of the stream, while this side can still read.
bool shutdown_send(std::intptr_t socket_descriptor);

// How many received bytes a connected socket holds that nobody has read yet (FIONREAD); 0 when
// there are none or the system cannot tell.
std::int64_t unread_bytes(std::intptr_t socket_descriptor);

// --- Session end -------------------------------------------------------------------------------

// A descriptor that becomes readable when the process is asked to terminate (SIGTERM, SIGHUP or
// SIGINT, as sent when the desktop session ends), so the event loop can quit in order and stop the
// services first. -1 where the system has no such signals (Windows ends a session through the
// application's own window messages).
int termination_request_fd();

// --- System statistics -------------------------------------------------------------------------

// Physical memory in bytes. `used` is what programs hold and the system cannot hand out again at once:
// the total less what is available.
struct MemoryReading {
    std::uint64_t total = 0;
    std::uint64_t used = 0;
};

// Cumulative processor time of all processors since boot, in the system's own units (clock ticks on
// Linux, 100 ns on Windows). `busy` is `total` less the idle time; only differences mean anything.
struct CpuTimes {
    std::uint64_t busy = 0;
    std::uint64_t total = 0;
};

// Read at once, without waiting for a sampling interval. Nothing when the system does not tell.
// Windows: GlobalMemoryStatusEx and GetSystemTimes. Linux: /proc/meminfo and /proc/stat.
std::optional<MemoryReading> read_memory();
std::optional<CpuTimes> read_cpu_times();

} // namespace platform
