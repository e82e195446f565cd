// The Windows operating-system layer on a real Win32 system (Windows, or Wine): start with logon,
// folder trees, process trees, port listeners and the program's own path and arguments. No Qt: the
// layer has none. Prints one line per check and ends with "N passed, N failed".

// winsock2.h must come before windows.h, which the layer's headers bring.
// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>
#include <tlhelp32.h>
// clang-format on

#include "core/platform/command_line_windows.h"
#include "core/platform/platform.h"
#include "core/platform/process_tree_windows.h"
#include "core/platform/utf16_windows.h"

#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using platform::win::narrow;
using platform::win::widen;

namespace {

// Both counters are changed in check() alone. wmain prints them at the end and takes the exit code
// from `failed`. The child modes run as separate processes with their own copies, so nothing they
// do is counted here.
int passed = 0;
int failed = 0;

// A failed check is recorded and the run goes on. A caller whose later steps depend on the result
// must test it again and return by itself, as check_autostart does after made_folder.
void check(bool ok, const std::string &what, const std::string &detail = {})
{
    (ok ? passed : failed)++;
    std::printf("%s %s%s%s\n", ok ? "PASS" : "FAIL", what.c_str(), detail.empty() ? "" : ": ",
                detail.c_str());
    // Flushed line by line so that output sent to a pipe or a file is not lost in the buffer if a
    // later check hangs or crashes.
    std::fflush(stdout);
}

// What this system lacks compared with Windows, said instead of checked.
void note(const std::string &text)
{
    // Touches neither counter, so a run with notes can still end with exit code 0.
    std::printf("NOTE %s\n", text.c_str());
    std::fflush(stdout);
}

// Waits up to `timeout_ms` for `condition`.
bool wait_for(const std::function<bool()> &condition, DWORD timeout_ms)
{
    // The condition is tested before the clock, so one that already holds succeeds even with a
    // timeout of 0. The time spent inside `condition` itself is not bounded here.
    const ULONGLONG deadline = GetTickCount64() + timeout_ms;
    while (!condition()) {
        if (GetTickCount64() >= deadline)
            return false;
        Sleep(20);
    }
    return true;
}

std::wstring self_path()
{
    // Room for a path far beyond MAX_PATH. GetModuleFileNameW returns the length without the
    // terminator, so the resize below cuts the string to the exact path, or to an empty one if the
    // call fails.
    std::wstring path(32768, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return path;
}

std::wstring quoted(const std::wstring &text)
{
    // Adds the outer quotes and escapes nothing. The text must hold no quotes and must not end in
    // a backslash, which would turn the closing quote into a literal one.
    return L"\"" + text + L"\"";
}

// A missing file gives an empty list, not an error, and a last line without a line break still
// counts. The waits for process ids and ports rely on both: the size goes from 0 to 1 when the
// file appears.
std::vector<std::string> read_lines(const fs::path &file)
{
    std::vector<std::string> lines;
    std::ifstream in(file, std::ios::binary);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

bool write_text(const fs::path &file, const std::string &text)
{
    // Written under another name and moved into place, so that a reader never sees half of it.
    const fs::path part = file.native() + L".part";
    {
        // The inner block closes the stream before the move below, because Windows would refuse to
        // rename a file that is still open here.
        std::ofstream out(part, std::ios::binary);
        out << text;
        if (!out)
            return false;
    }
    // The file gets its final name in this one step, so its mere existence tells a waiting process
    // that the content is there. check_relaunch waits for exactly that.
    return MoveFileExW(part.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

// Starts `command_line` and, with `wait`, waits up to 30 s for it to end; returns its process handle
// (or nullptr) when not waiting.
HANDLE start(const std::wstring &command_line, DWORD flags = 0, PROCESS_INFORMATION *info_out = nullptr)
{
    // CreateProcessW may write into the command line buffer, so it gets a modifiable copy instead
    // of the caller's string.
    std::wstring line = command_line;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    // With no application name given, the program is taken from the first part of the line, so a
    // path with spaces has to arrive quoted. FALSE keeps this process's handles from being
    // inherited by the new one.
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, flags | CREATE_NO_WINDOW, nullptr,
                        nullptr, &startup, &info))
        return nullptr;
    // With `info_out` the caller takes over the thread handle and has to close it. The process
    // handle in `info_out` is the same one that is returned, so it must be closed once, not twice.
    if (info_out)
        *info_out = info;
    else
        CloseHandle(info.hThread);
    return info.hProcess;
}

// True means that the process ended within 30 s, whatever its exit code. After a timeout the
// process keeps running and just the handle is given up.
bool run_to_end(const std::wstring &command_line)
{
    HANDLE process = start(command_line);
    if (!process)
        return false;
    const bool ended = WaitForSingleObject(process, 30000) == WAIT_OBJECT_0;
    CloseHandle(process);
    return ended;
}

// A null handle counts as not alive, so callers combine this with their own `started` flag to tell
// "has ended" from "was not there". The handle needs the SYNCHRONIZE right, or the wait fails and
// the process looks ended.
bool alive(HANDLE process)
{
    return process && WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
}

// The brackets make empty arguments and spaces at the edges visible in the output: "a", "" and "b
// " become [a][][b ].
std::string joined(const std::vector<std::string> &parts)
{
    std::string text;
    for (const std::string &part : parts)
        text += "[" + part + "]";
    return text;
}

// --- Child modes: this program started again by the checks ---------------------------------------

// --echo <file> <arguments...>: writes the program path, the arguments as the layer reads them, and the
// arguments as the C runtime split them (wmain's argv).
int echo_mode(int argc, wchar_t **argv)
{
    // The file starts with the program path, then has one argument per line, so arguments with
    // line breaks cannot be tested this way. The layer is given a count of 0 and no argv, so what
    // it returns has to come from its own reading of the command line.
    std::string text = platform::program_path("") + "\n";
    for (const std::string &argument : platform::program_arguments(0, nullptr))
        text += argument + "\n";
    // Separates the layer's list from the runtime's. Both lists begin with "--echo" and the file
    // name, since the loop below starts at index 1, and the readers take the first "--" as the
    // border.
    text += "--\n";
    for (int i = 1; i < argc; ++i)
        text += narrow(argv[i]) + "\n";
    return write_text(argv[2], text) ? 0 : 1;
}

// --child <file> stay|exit: starts a grandchild (--sleep), writes "<own pid> <grandchild pid>", then
// stays or exits at once.
int child_mode(wchar_t **argv)
{
    PROCESS_INFORMATION info{};
    if (!start(quoted(self_path()) + L" --sleep", 0, &info))
        return 1;
    // Closing the handles does not end the grandchild. It sleeps on by itself, and the checks find
    // it again through the id written below.
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    // Written after the grandchild has started, so both ids belong to created processes once the
    // file can be read. start_tree and check_process_trees read them in this order, own id first.
    write_text(argv[2], std::to_string(GetCurrentProcessId()) + " " + std::to_string(info.dwProcessId));
    // The limited sleep ends the process by itself after two minutes, should the checks fail to
    // end it.
    if (std::wstring(argv[3]) == L"stay")
        Sleep(120000);
    return 0;
}

// --parent <file>: starts a child (--child <file> exit), which starts a grandchild and exits; then stays,
// so that the grandchild's parent is gone while the root runs.
int parent_mode(wchar_t **argv)
{
    PROCESS_INFORMATION info{};
    if (!start(quoted(self_path()) + L" --child " + quoted(argv[2]) + L" exit", 0, &info))
        return 1;
    CloseHandle(info.hThread);
    // Waits for the child to exit, so this process still runs while the middle link between it and
    // the grandchild is gone.
    WaitForSingleObject(info.hProcess, 30000);
    CloseHandle(info.hProcess);
    Sleep(120000);
    return 0;
}

// A socket listening on a free loopback port, and that port; INVALID_SOCKET when none could be made.
SOCKET listen_on_loopback(std::string &port)
{
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    // The zeroed address leaves the port at 0, which asks the system for a free one. getsockname
    // then puts the port that was chosen into the same structure.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof address;
    if (listener == INVALID_SOCKET ||
        bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        listen(listener, 4) != 0 || getsockname(listener, reinterpret_cast<sockaddr *>(&address), &size) != 0)
        return INVALID_SOCKET;
    // The port is stored in network byte order: the bytes 0x1F 0x90 stand for 8080, which ntohs
    // gives back on any machine.
    port = std::to_string(ntohs(address.sin_port));
    return listener;
}

// --listen <file>: listens on a free loopback port, writes the port, and waits.
int listen_mode(wchar_t **argv)
{
    // The socket is not kept in a variable and stays open until the process ends, so the port is
    // freed by ending this process. The port number is written after listen() has succeeded, so a
    // reader of the file finds a working listener.
    std::string port;
    if (listen_on_loopback(port) == INVALID_SOCKET)
        return 1;
    write_text(argv[2], port);
    Sleep(120000);
    return 0;
}

// --- Start with logon ---------------------------------------------------------------------------

const wchar_t *run_key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

bool run_key_exists()
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, run_key, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// The Run value `name`; false when it is missing.
bool run_value(const std::wstring &name, std::wstring &value)
{
    // The first call passes no buffer and just asks for the size in bytes, the second fetches the
    // text. RRF_RT_REG_SZ makes both fail for a value of another type, so an expandable string
    // would count as missing.
    DWORD size = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, run_key, name.c_str(), RRF_RT_REG_SZ, nullptr, nullptr, &size) !=
        ERROR_SUCCESS)
        return false;
    // The size is in bytes and includes the terminator: "abc" takes 8 bytes, which gives 4
    // characters here.
    value.assign(size / sizeof(wchar_t), L'\0');
    if (RegGetValueW(HKEY_CURRENT_USER, run_key, name.c_str(), RRF_RT_REG_SZ, nullptr, value.data(), &size) !=
        ERROR_SUCCESS)
        return false;
    // Cuts the terminator off again. With it the string would be one character longer than the
    // expected command, and the comparison with == would fail.
    value.resize(wcslen(value.c_str()));
    return true;
}

// Makes `folder` and its parents; a failure is a failed check of `what`, not an abort of the whole run.
bool made_folder(const fs::path &folder, const std::string &what)
{
    // The overload with an error code reports a failure instead of throwing. A folder that exists
    // already is no error, so both cases give true.
    std::error_code ec;
    fs::create_directories(folder, ec);
    check(!ec, what + ": the folder " + narrow(folder.native()) + " is made", ec.message());
    return !ec;
}

// Goes through the life of one Run value in order: disable without a key, enable, read back, run,
// replace, remove, remove again. Each step relies on the registry state left by the one before, so
// the steps cannot be reordered on their own.
void check_autostart(const fs::path &work)
{
    const std::string name = "HalvexLayerCheck";
    // The whole key goes with all its values, not just the one used here, because two checks need
    // it missing: the disable that finds nothing to remove, and the enable that has to create it.
    RegDeleteTreeW(HKEY_CURRENT_USER, run_key);

    platform::AutostartResult result = platform::autostart_disable(name);
    check(result.ok && !result.changed, "run value: disabling without a Run key is nothing to remove",
          result.error);

    // The program in a folder with spaces, Turkish letters and a '%', as a real install could be.
    const fs::path folder = work / L"Program Files" / L"Gökhan Şahin %USERNAME% 100%";
    if (!made_folder(folder, "run value"))
        return;
    const fs::path program = folder / L"halvex.exe";
    // A copy of this test program stands in for the installed one, so that running the stored
    // command reaches echo_mode. If the copy fails, the checks on the echoed lines fail too.
    CopyFileW(self_path().c_str(), program.c_str(), FALSE);
    const fs::path out = work / L"echo.txt";

    // Each entry breaks a simple way of quoting: quotes inside, a backslash before the closing
    // quote, backslashes directly before a quote, letters outside ASCII, an empty argument, and a
    // variable name that has to stay unexpanded.
    const std::vector<std::string> tricky = {
        "say \"hi\" now", "C:\\ends in\\", "\\\\server\\\"x\\\\\"", "ığüşöç ĞÜŞİÖÇ", "", "50% %PATH%"};
    std::vector<std::string> arguments = {narrow(program.native()), "--echo", narrow(out.native())};
    arguments.insert(arguments.end(), tricky.begin(), tricky.end());
    result = platform::autostart_enable(name, arguments);
    check(result.ok && result.changed, "run value: enabling creates a missing Run key", result.error);
    check(run_key_exists(), "run value: the Run key exists after enabling");

    // The value is read straight from the registry, not through the layer, so the layer cannot
    // confirm its own mistake.
    std::wstring value;
    check(run_value(widen(name), value) && value == widen(result.command), "run value: read back as written",
          narrow(value));

    // Started as the system starts it at logon: the command line as it is, split by the C runtime.
    DeleteFileW(out.c_str());
    // Waiting for the end means that echo.txt has been written before it is read. The old file is
    // deleted first, so a failed start cannot pass with earlier content.
    const bool ran = run_to_end(value);
    const std::vector<std::string> lines = read_lines(out);
    std::vector<std::string> by_runtime, by_layer;
    bool after = false;
    for (size_t i = 1; i < lines.size(); ++i) {
        if (!after && lines[i] == "--") {
            after = true;
            continue;
        }
        (after ? by_runtime : by_layer).push_back(lines[i]);
    }
    // The program name is dropped because echo_mode leaves it out of both lists and writes the
    // path as its first line.
    std::vector<std::string> expected_arguments(arguments.begin() + 1, arguments.end());
    check(ran && by_runtime == expected_arguments,
          "run value: the C runtime splits the command back into the same arguments", joined(by_runtime));
    check(by_layer == expected_arguments, "program arguments: read from the wide command line",
          joined(by_layer));
    check(!lines.empty() && lines[0] == narrow(program.native()),
          "program path: the full path with Turkish letters, spaces and '%'", lines.empty() ? "" : lines[0]);

    // The new command differs from the old one, so a value that was left as it was would be
    // noticed by the comparison.
    result = platform::autostart_enable(name, {narrow(program.native()), "--second"});
    check(result.ok && run_value(widen(name), value) && value == widen(result.command),
          "run value: enabling again replaces the value", narrow(value));

    // `value` serves as a buffer here, and the check needs the read to fail. Only the value is
    // removed at this point: the key that enabling created is not looked at again.
    result = platform::autostart_disable(name);
    check(result.ok && result.changed && !run_value(widen(name), value), "run value: removed", result.error);
    result = platform::autostart_disable(name);
    check(result.ok && !result.changed, "run value: removing a missing value counts as done", result.error);
}

// --- Command lines and the elevated relaunch ----------------------------------------------------

// The arguments that CommandLineToArgvW reads from `line`, the program name left out.
std::vector<std::string> split_by_system(const std::string &line)
{
    std::vector<std::string> arguments;
    int count = 0;
    // A plain program name goes in front because the system reads the first part of a line by
    // different rules than the rest. Without it the first real argument would be parsed as a
    // program name. The loop below skips it by starting at 1.
    wchar_t **wide = CommandLineToArgvW((L"halvex.exe " + widen(line)).c_str(), &count);
    // This text equals none of the tested argument lists, so a failed split becomes a failed check
    // that shows the reason.
    if (!wide)
        return {"(not split)"};
    for (int i = 1; i < count; ++i)
        arguments.push_back(narrow(wide[i]));
    // The pointer array and the strings are one block, so a single LocalFree releases both, after
    // the strings have been copied.
    LocalFree(wide);
    return arguments;
}

void check_command_lines()
{
    // Each case is joined by the layer and split again by the system, and must come back
    // unchanged. The joined text itself is not compared, so the layer is free to quote in another
    // way as long as the result is the same.
    const struct {
        const char *what;
        std::vector<std::string> arguments;
    } cases[] = {
        {"a folder with spaces and Turkish letters",
         {"--workdir", "C:\\Users\\Gökhan Şahin\\Çalışma Klasörü"}},
        {"a trailing backslash", {"--workdir", "C:\\Kullanıcılar\\Ayşe Öztürk\\", "--sonraki"}},
        {"quotes inside, with backslashes before them", {"say \"hi\" now", "\\\\server\\\"x\\\\\"", "\""}},
        {"an empty argument and backslashes alone", {"", "\\\\", "a\\\\b c", "ğ ü ş ı ö ç Ğ Ü Ş İ Ö Ç"}},
        {"tabs, percent signs and carets", {"a\tb", "50% %PATH%", "x^y & z | w"}},
    };
    for (const auto &entry : cases) {
        const std::string line = platform::win::command_line(entry.arguments);
        const std::vector<std::string> split = split_by_system(line);
        check(split == entry.arguments, std::string("command line: ") + entry.what + " is split back exactly",
              line + " -> " + joined(split));
    }
}

void check_relaunch(const fs::path &work)
{
    const fs::path folder = work / L"Kullanıcılar" / L"Gökhan Şahin 100%";
    if (!made_folder(folder, "relaunch"))
        return;
    const fs::path program = folder / L"halvex.exe";
    CopyFileW(self_path().c_str(), program.c_str(), FALSE);
    const fs::path out = work / L"relaunch.txt";
    const std::vector<std::string> arguments = {"--echo", narrow(out.native()), "--workdir",
                                                "C:\\Users\\Gökhan Şahin\\Çalışma Klasörü\\",
                                                "say \"Şahin\""};
    // Nothing is returned that this check uses. The proof of the start is the file that the new
    // process writes in echo mode, hence the wait for it to appear.
    platform::relaunch_elevated(narrow(program.native()), arguments);
    const bool started =
        wait_for([&] { return GetFileAttributesW(out.c_str()) != INVALID_FILE_ATTRIBUTES; }, 20000);
    const std::vector<std::string> lines = read_lines(out);
    const auto separator = std::find(lines.begin(), lines.end(), "--");
    // When there is no separator, both iterators are the end and the list stays empty. Stepping
    // past the end would be undefined, so that case is chosen before the + 1.
    const std::vector<std::string> by_runtime(separator == lines.end() ? lines.end() : separator + 1,
                                              lines.end());
    // `started` is tested as well, so that a timeout shows as a failure of both checks and not as
    // a comparison of empty lists.
    check(started && !lines.empty() && lines[0] == narrow(program.native()),
          "elevated relaunch: starts the program from a folder with Turkish letters", joined(lines));
    check(started && by_runtime == arguments,
          "elevated relaunch: the arguments arrive as given (spaces, Turkish letters, quotes, trailing "
          "backslash)",
          joined(by_runtime));
    if (platform::is_user_admin())
        note("this system counts the user as an administrator, so the program itself would not relaunch");
}

// --- Folder trees -------------------------------------------------------------------------------

// Removes `path` as the program's retrying removal does: depth first, and an entry that fails is made
// writable (with its folder) and tried once more.
std::error_code remove_tree(const fs::path &path, platform::EntryKind kind, const fs::path *parent)
{
    // Stops at the first entry that fails twice and returns its error, leaving the rest in place.
    // `parent` is null for the top folder, whose own parent is not to be changed.
    std::error_code ec;
    // Only real folders are entered. A link has its own kind and goes straight to remove_entry, so
    // what lies behind it is not listed or removed.
    if (kind == platform::EntryKind::Folder) {
        auto entries = platform::list_folder(path, ec);
        if (ec) {
            platform::make_writable(path, kind);
            entries = platform::list_folder(path, ec);
        }
        if (ec)
            return ec;
        // The entries go before their folder, since a folder with content cannot be removed.
        // `path` is passed down as the parent, so that a refused entry can have its folder made
        // writable too.
        for (const platform::FolderEntry &entry : entries) {
            if (std::error_code inner = remove_tree(entry.path, entry.kind, &path))
                return inner;
        }
    }
    platform::remove_entry(path, kind, ec);
    if (ec) {
        // For a read-only file in a read-only folder the first removal fails, then the file and
        // its folder are made writable, and the second try decides. Its error code replaces the
        // first one.
        platform::make_writable(path, kind);
        if (parent)
            platform::make_writable(*parent, platform::EntryKind::Folder);
        platform::remove_entry(path, kind, ec);
    }
    return ec;
}

std::wstring extended(const fs::path &path)
{
    // The prefix lifts the limit of 260 characters and switches off path clean-up in the system.
    // The path must therefore be absolute, with backslashes, and without "." or ".." parts: C:\a
    // becomes \\?\C:\a.
    return L"\\\\?\\" + path.native();
}

bool make_file(const fs::path &path, DWORD attributes = FILE_ATTRIBUTE_NORMAL)
{
    // A new file with the read-only attribute can still be written through the handle that created
    // it, so one call is enough for the read-only cases. The attribute takes effect for later
    // opens.
    HANDLE file =
        CreateFileW(extended(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, attributes, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    // The single byte matters: the lock check in check_file_trees locks and reads exactly this
    // byte.
    WriteFile(file, "x", 1, &written, nullptr);
    CloseHandle(file);
    return true;
}

bool present(const fs::path &path)
{
    return GetFileAttributesW(extended(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A junction (or, failing that, a directory symbolic link) at `link` to `target`; how it was made, or
// empty when the system made neither.
std::string make_folder_link(const fs::path &link, const fs::path &target)
{
    const fs::path cmd = fs::path(platform::command_shell().program);
    // mklink is a command inside cmd.exe and not a program, so it has to run through the shell.
    // Its outcome is judged by looking at the entry afterwards, not by an exit code.
    run_to_end(quoted(cmd.native()) + L" /C mklink /J " + quoted(link.native()) + L" " +
               quoted(target.native()));
    std::error_code ec;
    if (platform::entry_kind(link, ec) == platform::EntryKind::Link)
        return "junction";
    // Clears away a plain folder that the first attempt may have left, because a symbolic link
    // cannot be made under a name that is taken.
    RemoveDirectoryW(link.c_str());
    // The second flag lets an ordinary account make the link where the system allows it. A link
    // that is created but not recognised as one by the layer counts as not made.
    if (CreateSymbolicLinkW(link.c_str(), target.c_str(),
                            SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) &&
        platform::entry_kind(link, ec) == platform::EntryKind::Link)
        return "directory symbolic link";
    return {};
}

// Builds one tree with the hard cases in it, checks single operations on it, and removes it as a
// whole at the end. The handles opened on the way have to be closed before that removal.
void check_file_trees(const fs::path &work)
{
    const fs::path root = work / L"tree";
    const fs::path turkish = root / L"Gökhan Şahin ığüşöç";
    CreateDirectoryW(extended(root).c_str(), nullptr);
    CreateDirectoryW(extended(turkish).c_str(), nullptr);
    make_file(turkish / L"salt okunur.txt", FILE_ATTRIBUTE_READONLY);
    const fs::path locked_folder = root / L"kilitli";
    CreateDirectoryW(extended(locked_folder).c_str(), nullptr);
    make_file(locked_folder / L"içerik.txt", FILE_ATTRIBUTE_READONLY);
    SetFileAttributesW(extended(locked_folder).c_str(), FILE_ATTRIBUTE_READONLY);

    // A path well over 260 characters, one folder level at a time.
    fs::path deep = root;
    // Six names of 50 letters, "aaa..." to "fff...", add 6 * 51 = 306 characters with their
    // separators. Each name stays within the limit for a single part, so the length of the whole
    // path is what is tested.
    for (int level = 0; level < 6; ++level) {
        deep /= std::wstring(50, static_cast<wchar_t>(L'a' + level));
        CreateDirectoryW(extended(deep).c_str(), nullptr);
    }
    const bool deep_made = make_file(deep / L"derin.txt") && make_file(deep / L"ikinci.txt");
    check(deep_made && deep.native().size() > 300,
          "file tree: a path of " + std::to_string(deep.native().size()) + " characters is made");

    std::error_code ec;
    std::vector<std::string> names;
    for (const platform::FolderEntry &entry : platform::list_folder(deep, ec))
        names.push_back(narrow(entry.path.filename().native()));
    // The order in which a folder lists its entries is not fixed, so the names are sorted before
    // they are compared.
    std::sort(names.begin(), names.end());
    check(!ec && names == std::vector<std::string>{"derin.txt", "ikinci.txt"},
          "file tree: a folder past 260 characters lists its own entries",
          joined(names) + " " + ec.message());

    bool turkish_listed = false;
    // The comparison needs the full path in each entry, spelled as it was built here, without the
    // extended prefix.
    for (const platform::FolderEntry &entry : platform::list_folder(root, ec))
        turkish_listed |= entry.path == turkish && entry.kind == platform::EntryKind::Folder;
    check(turkish_listed, "file tree: a folder with Turkish letters is listed by its name");

    // A folder link to a folder outside the tree, whose content must survive the removal.
    const fs::path outside = work / L"dışarıda";
    CreateDirectoryW(outside.c_str(), nullptr);
    make_file(outside / L"kalmalı.txt");
    const std::string link_kind = make_folder_link(root / L"bağlantı", outside);
    if (link_kind.empty())
        note(
            "this system makes neither junctions nor directory symbolic links: the link case is not checked");
    else
        check(platform::entry_kind(root / L"bağlantı", ec) == platform::EntryKind::Link,
              "file tree: a " + link_kind + " is seen as a link");

    // Has to run while the tree still has content. The attempt must leave everything in place, as
    // the later steps use the same files.
    platform::remove_entry(root, platform::EntryKind::Folder, ec);
    check(ec.value() == ERROR_DIR_NOT_EMPTY && !platform::is_access_denied(ec.value()),
          "file tree: a folder that is not empty fails with 145, not as access denied",
          std::to_string(ec.value()));

    platform::remove_entry(turkish / L"salt okunur.txt", platform::EntryKind::File, ec);
    check(ec.value() == ERROR_ACCESS_DENIED,
          "file tree: a read-only file is refused before it is made writable", std::to_string(ec.value()));

    // A file held open without delete sharing: "in use", and counted as access denied.
    const fs::path held = root / L"açık.txt";
    make_file(held);
    // Share mode 0 refuses every other open of the file while this handle exists, which is what
    // the next two checks need.
    HANDLE open_file = CreateFileW(extended(held).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    platform::remove_entry(held, platform::EntryKind::File, ec);
    check(ec.value() == ERROR_SHARING_VIOLATION && platform::is_access_denied(ec.value()),
          "file tree: a file held open fails with 32, counted as access denied", std::to_string(ec.value()));
    HANDLE second = CreateFileW(extended(held).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    // The error code is read right after the failed open, before another system call can replace
    // it.
    const DWORD open_code = second == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    if (second != INVALID_HANDLE_VALUE)
        CloseHandle(second);
    check(open_code != 0 && platform::is_access_denied(static_cast<int>(open_code)),
          "is_access_denied: opening a file held open", std::to_string(open_code));
    // The next open shares reading and writing, which the exclusive handle would block, so it has
    // to be closed first.
    CloseHandle(open_file);

    // A locked byte range: reading it gives the lock violation.
    open_file =
        CreateFileW(extended(held).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    OVERLAPPED region{};
    // Locks one byte from the offset in `region`, which is zero, so it covers the byte that
    // make_file wrote. The lock belongs to this handle, and a second handle is needed to run into
    // it, even within one process.
    const bool locked = LockFileEx(open_file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &region);
    second = CreateFileW(extended(held).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    char byte = 0;
    DWORD got = 0;
    const bool read = ReadFile(second, &byte, 1, &got, nullptr);
    // Read before the handles are closed, since CloseHandle could change the last error.
    const DWORD lock_code = read ? 0 : GetLastError();
    CloseHandle(second);
    UnlockFileEx(open_file, 0, 1, 0, &region);
    CloseHandle(open_file);
    // The handles are already closed at this point, so the system's lack of a feature is noted
    // without leaving the file locked for the removal below.
    if (!locked)
        note("this system cannot lock a byte range: the lock case is not checked");
    else if (read)
        note("this system lets another handle of the same process read a locked range: the lock case is not "
             "checked");
    else
        check(lock_code != 0 && platform::is_access_denied(static_cast<int>(lock_code)),
              "is_access_denied: reading a locked byte range", std::to_string(lock_code));

    // By now the tree holds the read-only entries, the long path, the link if one was made, and
    // the file that was held open.
    ec = remove_tree(root, platform::EntryKind::Folder, nullptr);
    check(!ec && !present(root),
          "file tree: removed with read-only files and folders, Turkish letters and a long path",
          ec.message());
    check(present(outside / L"kalmalı.txt"), "file tree: the folder behind the link is left as it was");
    // The left side of && runs first and sets `ec`, so the right side tests the result of this
    // very call and not the one from the removal.
    check(platform::entry_kind(root, ec) == platform::EntryKind::Missing && !ec,
          "file tree: a missing entry is Missing without an error");
}

// The modification time of `path` itself, or nothing when it cannot be read.
std::optional<ULONGLONG> modified_time(const fs::path &path)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(extended(path).c_str(), GetFileExInfoStandard, &data))
        return std::nullopt;
    // The high half is widened to 64 bits before the shift, because shifting a 32-bit value by 32
    // is undefined. A high part of 1 with a low part of 5 gives 4294967301.
    return (static_cast<ULONGLONG>(data.ftLastWriteTime.dwHighDateTime) << 32) |
           data.ftLastWriteTime.dwLowDateTime;
}

bool set_modified_time(const fs::path &path, ULONGLONG time)
{
    // FILE_FLAG_BACKUP_SEMANTICS is what allows a folder to be opened as a handle, so one function
    // serves files and folders. Asking just for the right to write attributes leaves the content
    // out of it.
    HANDLE handle = CreateFileW(extended(path).c_str(), FILE_WRITE_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    // The low half comes first in FILETIME. The cast keeps the lower 32 bits, the shift supplies
    // the upper ones.
    const FILETIME value{static_cast<DWORD>(time), static_cast<DWORD>(time >> 32)};
    // The two null pointers leave the creation and access times as they are.
    const bool set = SetFileTime(handle, nullptr, nullptr, &value);
    CloseHandle(handle);
    return set;
}

// Folders and files are all made before the first time is set, because creating an entry changes
// the modification time of the folder that holds it.
void check_modification_times(const fs::path &work)
{
    const fs::path root = work / L"zamanlar";
    CreateDirectoryW(extended(root).c_str(), nullptr);
    fs::path deep_source = root / L"kaynak", deep_target = root / L"hedef";
    CreateDirectoryW(extended(deep_source).c_str(), nullptr);
    CreateDirectoryW(extended(deep_target).c_str(), nullptr);
    // Source and target grow side by side with equal names, so both paths gain 306 characters and
    // both ends of the copy go past the limit.
    for (int level = 0; level < 6; ++level) {
        deep_source /= std::wstring(50, static_cast<wchar_t>(L'k' + level));
        deep_target /= std::wstring(50, static_cast<wchar_t>(L'k' + level));
        CreateDirectoryW(extended(deep_source).c_str(), nullptr);
        CreateDirectoryW(extended(deep_target).c_str(), nullptr);
    }
    CreateDirectoryW(extended(root / L"Gökhan Şahin").c_str(), nullptr);
    CreateDirectoryW(extended(root / L"kopya klasör").c_str(), nullptr);
    make_file(root / L"dosya ığüşöç.txt");
    make_file(root / L"kopya dosya.txt");
    make_file(deep_source / L"derin.txt");
    make_file(deep_target / L"derin.txt");

    const struct {
        const char *what;
        fs::path source, target;
    } cases[] = {
        {"a folder", root / L"Gökhan Şahin", root / L"kopya klasör"},
        {"a folder past 260 characters", deep_source, deep_target},
        {"a file", root / L"dosya ığüşöç.txt", root / L"kopya dosya.txt"},
        {"a file past 260 characters", deep_source / L"derin.txt", deep_target / L"derin.txt"},
    };
    // 3 February 2001, 04:05:06 UTC, in 100 ns units since 1601.
    ULONGLONG time = 126256755060000000ULL;
    for (const auto &entry : cases) {
        time += 10000000ULL * 3600; // another hour for each case, so that no case passes by an earlier one
        const bool prepared = set_modified_time(entry.source, time);
        std::error_code ec;
        platform::copy_modification_time(entry.source, entry.target, ec);
        const std::optional<ULONGLONG> copied = modified_time(entry.target);
        // An empty `copied` is unequal to a time, so a target that cannot be read fails the check.
        // A failure to set the source time shows through `prepared` instead of being blamed on the
        // copy.
        check(prepared && !ec && copied == time, std::string("modification time: copied onto ") + entry.what,
              ec ? std::to_string(ec.value()) + " " + ec.message() : std::to_string(copied.value_or(0)));
    }

    std::error_code ec;
    platform::copy_modification_time(root / L"yok", root / L"kopya klasör", ec);
    // Two codes are accepted, as the system may report either a missing file or a missing path.
    check((ec.value() == ERROR_FILE_NOT_FOUND || ec.value() == ERROR_PATH_NOT_FOUND) &&
              !platform::is_access_denied(ec.value()),
          "modification time: a missing source gives the system's own code, not access denied",
          std::to_string(ec.value()));
    remove_tree(root, platform::EntryKind::Folder, nullptr);
}

// --- Process trees ------------------------------------------------------------------------------

struct Tree {
    // Ids and handles are kept side by side: the layer is asked by id, while the handles show
    // whether a process still runs. A handle stays null when its process was not opened.
    DWORD root_pid = 0;
    HANDLE root = nullptr, child = nullptr, grandchild = nullptr;
    DWORD child_pid = 0, grandchild_pid = 0;
};

// cmd.exe /C starting this program as a child, which starts a grandchild; in a job from its creation
// when `adopt`.
bool start_tree(const fs::path &work, const wchar_t *mode, bool adopt, Tree &tree)
{
    // The mode and the job go into the name, as in pids-stay-job.txt and pids-stay.txt, so that
    // one case cannot read the ids of another.
    const fs::path pids = work / (std::wstring(L"pids-") + mode + (adopt ? L"-job" : L"") + L".txt");
    DeleteFileW(pids.c_str());
    const std::wstring cmd = widen(platform::command_shell().program);
    const std::wstring inner = quoted(self_path()) + L" --child " + quoted(pids.native()) + L" " + mode;
    PROCESS_INFORMATION info{};
    // cmd.exe strips the outer pair of quotes after /C, and the extra pair here is the one it
    // strips. For "C:\a b\t.exe" --child "F" stay the inner quotes are kept, and the path with the
    // space remains one word.
    HANDLE root = start(quoted(cmd) + L" /C \"" + inner + L"\"",
                        adopt ? static_cast<DWORD>(platform::service_creation_flags()) : 0, &info);
    if (!root)
        return false;
    CloseHandle(info.hThread);
    // Stored before the steps that can fail, so that clean_up can still end the root when this
    // function returns false.
    tree.root = root;
    tree.root_pid = info.dwProcessId;
    // Adoption has to come before the wait below: a root started with the service flags is
    // suspended until then and could not start the child that writes the ids.
    if (adopt && !platform::adopt_service_process(info.dwProcessId))
        return false;
    if (!wait_for([&] { return read_lines(pids).size() == 1; }, 30000))
        return false;
    std::istringstream fields(read_lines(pids).front());
    fields >> tree.child_pid >> tree.grandchild_pid;
    // In "exit" mode the child may be gone already, and its handle then stays null. For that
    // reason the return value depends on the grandchild alone.
    tree.child = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, tree.child_pid);
    tree.grandchild = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, tree.grandchild_pid);
    return tree.grandchild != nullptr;
}

void clean_up(Tree &tree)
{
    // Works on a half-built tree and on processes that have ended. The handles are closed but not
    // reset, so it must be called once per tree, after the last use of alive().
    for (HANDLE process : {tree.root, tree.child, tree.grandchild}) {
        if (!process)
            continue;
        TerminateProcess(process, 1);
        WaitForSingleObject(process, 5000);
        CloseHandle(process);
    }
}

// Membership through parent links on a made-up snapshot: process ids with their parent's id and their
// creation time. Ids are reused on Windows, so a parent id alone proves nothing.
void check_linked_members()
{
    using Links = std::vector<platform::win::ProcessLink>;
    const struct {
        const char *what;
        // Each pair is a process id and its parent's id. Id 100 is the root in each case, and its
        // parent 4 stays outside.
        Links links;
        // An id without an entry here stands for a process whose creation time cannot be read.
        std::map<DWORD, ULONGLONG> created;
        std::set<DWORD> expected;
    } cases[] = {
        {"children and grandchildren created after their parents count",
         Links{{100, 4}, {200, 100}, {300, 200}, {400, 100}},
         {{100, 1000}, {200, 1100}, {300, 1200}, {400, 1300}},
         {100, 200, 300, 400}},
        {"a child created in the same instant as its parent counts",
         Links{{100, 4}, {200, 100}},
         {{100, 1000}, {200, 1000}},
         {100, 200}},
        {"a process older than the member that took its parent's id is a stranger, and so is its child",
         Links{{100, 4}, {200, 100}, {300, 200}, {310, 300}},
         {{100, 1000}, {200, 1100}, {300, 900}, {310, 950}},
         {100, 200}},
        {"a stranger whose parent id is the root's, taken over by the root",
         Links{{100, 4}, {500, 100}},
         {{100, 1000}, {500, 10}},
         {100}},
        {"a process whose creation time cannot be read is left out",
         Links{{100, 4}, {200, 100}, {300, 200}},
         {{100, 1000}, {300, 1200}},
         {100}},
        {"unrelated processes are left out",
         Links{{100, 4}, {200, 100}, {600, 4}, {700, 600}},
         {{100, 1000}, {200, 1100}, {600, 1050}, {700, 1150}},
         {100, 200}},
    };
    for (const auto &entry : cases) {
        // The search starts with the root alone and its creation time; add_descendants puts the
        // rest into the same map. With 200 created at 1100, a 300 naming it as parent but created
        // at 900 is refused, and then 310 below 300 has no member as its parent.
        std::map<DWORD, ULONGLONG> members{{100, entry.created.at(100)}};
        platform::win::add_descendants(
            entry.links,
            [&](DWORD pid) {
                // A time of 0 tells add_descendants that nothing is known. In the case without a
                // time for 200, that process is left out and 300 with it, although 300 has a time
                // of its own.
                const auto it = entry.created.find(pid);
                return it == entry.created.end() ? 0ULL : it->second;
            },
            members);
        std::set<DWORD> found;
        std::string ids;
        for (const auto &[pid, time] : members) {
            found.insert(pid);
            ids += "[" + std::to_string(pid) + "]";
        }
        check(found == entry.expected, std::string("tree members: ") + entry.what, ids);
    }
}

// How many processes whose parent is one of `of` or of `exited` are not among `of`: the console hosts
// (conhost.exe) that the system starts, as children, for processes started without a console window. A
// host started for a member that has exited since (`exited`) lives on in the tree.
int others_started_by(const std::vector<DWORD> &of, const std::vector<DWORD> &exited = {})
{
    int count = 0;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry{};
    // The system checks this size and refuses to fill the structure when it is not set.
    entry.dwSize = sizeof entry;
    const auto among = [](const std::vector<DWORD> &list, DWORD pid) {
        return std::find(list.begin(), list.end(), pid) != list.end();
    };
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        // With `of` {10, 30} and `exited` {20}, a process 40 with parent 20 is counted, while 30
        // with parent 20 is not, since it is already one of `of`.
        if ((among(of, entry.th32ParentProcessID) || among(exited, entry.th32ParentProcessID)) &&
            !among(of, entry.th32ProcessID) && !among(exited, entry.th32ProcessID))
            ++count;
    }
    CloseHandle(snapshot);
    return count;
}

// The usage of the tree rooted at `root` counts the processes `inside`, and no more than those and the
// console hosts started for them (a host started for the suspended root before the root joined its job
// is not in it, one started for a member that has exited is); each of `inside` is in the tree, none of
// `outside`.
void check_membership(const std::string &what, DWORD root, const std::vector<DWORD> &inside,
                      const std::vector<DWORD> &outside, const std::vector<DWORD> &exited = {})
{
    const std::optional<platform::TreeUsage> usage = platform::read_tree_usage(root);
    // Counted after the reading: a host that the system starts meanwhile only widens the range.
    const int least = static_cast<int>(inside.size());
    // The count may be anything in this range, because the console hosts are not under the check's
    // control. Three processes with two hosts allow 3 to 5, and a usage of 6 would mean that a
    // stranger was counted.
    const int most = least + others_started_by(inside, exited);
    check(usage && usage->processes >= least && usage->processes <= most,
          what + ": the usage counts its processes",
          (usage ? std::to_string(usage->processes) : std::string("no usage")) + " of " +
              std::to_string(least) + " to " + std::to_string(most));
    // Each process is asked for on its own, which finds a swapped member that the plain count
    // would miss.
    bool members = true, strangers = false;
    for (const DWORD pid : inside)
        members = members && platform::in_process_tree(root, pid);
    for (const DWORD pid : outside)
        strangers = strangers || platform::in_process_tree(root, pid);
    check(members && !strangers, what + ": members and strangers are told apart");
}

// Four trees follow, each in its own block: a middle process that exited, a full tree in a job, a
// tree whose root has exited, and a tree without a job. Each block ends its tree through the layer
// first and uses clean_up afterwards, so leftovers cannot disturb the next one.
void check_process_trees(const fs::path &work)
{
    check_linked_members();
    {
        // The root runs, its child has exited, the grandchild runs on: still one of the service's processes.
        Tree tree;
        const fs::path pids = work / L"pids-parent.txt";
        PROCESS_INFORMATION info{};
        HANDLE root = start(quoted(self_path()) + L" --parent " + quoted(pids.native()),
                            static_cast<DWORD>(platform::service_creation_flags()), &info);
        bool started = root != nullptr;
        // An empty `step` means that nothing has failed so far. `started` is derived from it after
        // each stage, and the first failure is the text shown by the check.
        std::string step = started ? "" : "the root did not start";
        if (started) {
            CloseHandle(info.hThread);
            tree.root = root;
            tree.root_pid = info.dwProcessId;
            if (!platform::adopt_service_process(info.dwProcessId))
                step = "the root is not in a job";
            else if (!wait_for([&] { return read_lines(pids).size() == 1; }, 30000))
                step = "the child wrote no process ids in 30 s";
            started = step.empty();
        }
        if (started) {
            std::istringstream fields(read_lines(pids).front());
            fields >> tree.child_pid >> tree.grandchild_pid;
            // Waiting is the only thing done with this handle, so it asks for no right to
            // terminate.
            tree.child = OpenProcess(SYNCHRONIZE, FALSE, tree.child_pid);
            // The child exits right after writing its ids: on a loaded machine it may be gone before it
            // is opened here, which is the state this case wants.
            const bool child_gone = !tree.child && GetLastError() == ERROR_INVALID_PARAMETER;
            tree.grandchild = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, tree.grandchild_pid);
            if (!tree.child && !child_gone)
                step = "the child " + std::to_string(tree.child_pid) + " could not be opened";
            else if (tree.child && !wait_for([&] { return !alive(tree.child); }, 20000))
                step = "the child did not exit in 20 s";
            else if (!alive(tree.grandchild))
                step = "the grandchild " + std::to_string(tree.grandchild_pid) + " is not running";
            started = step.empty();
        }
        check(started, "process tree: the root runs, its child has exited, the grandchild runs", step);
        if (started) {
            // The exited child is passed separately: it is no longer expected in the tree, but a
            // console host started for it may still be counted.
            check_membership("process tree with an exited middle process", tree.root_pid,
                             {tree.root_pid, tree.grandchild_pid}, {GetCurrentProcessId()}, {tree.child_pid});
            // The grandchild's share of the usage goes with it.
            const std::optional<platform::TreeUsage> before = platform::read_tree_usage(tree.root_pid);
            TerminateProcess(tree.grandchild, 1);
            WaitForSingleObject(tree.grandchild, 5000);
            // The count is polled because the usage may not drop in the same instant as the
            // process ends. The check needs a lower number and not an exact one, as a console host
            // may leave as well.
            const bool dropped = before && wait_for(
                                               [&] {
                                                   const auto now = platform::read_tree_usage(tree.root_pid);
                                                   return now && now->processes < before->processes;
                                               },
                                               5000);
            check(dropped, "process tree with an exited middle process: the grandchild's usage is counted",
                  before ? std::to_string(before->processes) + " before it ended" : "no usage");
        }
        // Also called when the start failed. The root id is then 0 or that of a half-started tree,
        // and id 0 counts as nothing to end.
        const bool ended = platform::end_process_tree(tree.root_pid, 10000);
        check(started && ended && !alive(tree.root), "process tree: ending it ends the root");
        clean_up(tree);
    }
    {
        Tree tree;
        const bool started = start_tree(work, L"stay", true, tree);
        check(started && alive(tree.root) && alive(tree.child) && alive(tree.grandchild),
              "process tree: cmd.exe, child and grandchild run in the job (the suspended root was let run)");
        if (started) {
            PROCESS_INFORMATION info{};
            // Started from here and not from the tree, so it has the same program and parent
            // process as a root but belongs to no tree. This shows that membership does not go by
            // the program's name.
            HANDLE stranger = start(quoted(self_path()) + L" --sleep", 0, &info);
            if (stranger)
                CloseHandle(info.hThread);
            check_membership("process tree in a job", tree.root_pid,
                             {tree.root_pid, tree.child_pid, tree.grandchild_pid},
                             {GetCurrentProcessId(), info.dwProcessId});
            if (stranger) {
                TerminateProcess(stranger, 1);
                WaitForSingleObject(stranger, 5000);
                CloseHandle(stranger);
            }
        }
        const bool ended = platform::end_process_tree(tree.root_pid, 10000);
        check(started && ended && !alive(tree.root) && !alive(tree.child) && !alive(tree.grandchild),
              "process tree: ending it leaves none of the three");
        clean_up(tree);
    }
    {
        Tree tree;
        const bool started = start_tree(work, L"exit", true, tree);
        // cmd.exe ends when its child does, so waiting for the root covers both middle processes.
        const bool orphaned = started && wait_for([&] { return !alive(tree.root); }, 20000);
        check(orphaned && alive(tree.grandchild),
              "process tree: the middle processes exited, the grandchild runs");
        // The root has exited, yet its id is what the layer is given. The handle still open in
        // `tree` keeps the system from giving that id to another process in the meantime.
        const bool ended = platform::end_process_tree(tree.root_pid, 10000);
        check(orphaned && ended && !alive(tree.grandchild),
              "process tree: the orphaned grandchild is ended too");
        clean_up(tree);
    }
    {
        // Without a job the tree is followed through the parent links.
        Tree tree;
        const bool started = start_tree(work, L"stay", false, tree);
        if (started)
            check_membership("process tree without a job", tree.root_pid,
                             {tree.root_pid, tree.child_pid, tree.grandchild_pid}, {GetCurrentProcessId()});
        const bool ended = platform::end_process_tree(tree.root_pid, 10000);
        // Taken once, right after the call, because the check below compares the layer's answer
        // with this state in both directions: reporting success with a survivor is as wrong as
        // reporting failure with none.
        const bool all_gone = !alive(tree.root) && !alive(tree.child) && !alive(tree.grandchild);
        check(started && ended == all_gone, "process tree without a job: ended only when all of it is gone",
              std::string(ended ? "reported ended" : "reported not ended") + ", child " +
                  (alive(tree.child) ? "alive" : "gone") + ", grandchild " +
                  (alive(tree.grandchild) ? "alive" : "gone"));
        // The check above also accepts an honest "not ended", so this one asks for the success
        // itself.
        check(started && ended && all_gone,
              "process tree without a job: cmd.exe, child and grandchild are ended");
        clean_up(tree);
    }
    check(platform::end_process_tree(0, 100), "process tree: no process id is nothing to end");
}

// --- Port listeners -----------------------------------------------------------------------------

// True when the system's TCP table names the owner of a listener on `port`.
bool listed_with_owner(const std::string &port)
{
    // A table that does not fit into 64 KB makes the call fail, and the answer is then false, as
    // for a port without an owner.
    DWORD size = 64 * 1024;
    std::vector<unsigned char> buffer(size);
    if (GetExtendedTcpTable(buffer.data(), &size, FALSE, AF_INET, TCP_TABLE_OWNER_PID_LISTENER, 0) !=
        NO_ERROR)
        return false;
    const auto *table = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID *>(buffer.data());
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
        // The port sits in the lower 16 bits in network byte order. The cast drops the upper half,
        // whose content is not defined, before the bytes are swapped.
        if (std::to_string(ntohs(static_cast<u_short>(table->table[i].dwLocalPort))) == port)
            return table->table[i].dwOwningPid != 0;
    }
    return false;
}

void check_ports(const fs::path &work)
{
    const fs::path port_file = work / L"port.txt";
    DeleteFileW(port_file.c_str());
    PROCESS_INFORMATION info{};
    HANDLE listener = start(quoted(self_path()) + L" --listen " + quoted(port_file.native()), 0, &info);
    if (listener)
        CloseHandle(info.hThread);
    // The port file appears after the listener is up, so no separate wait for the socket is
    // needed.
    const bool listening = listener && wait_for([&] { return read_lines(port_file).size() == 1; }, 20000);
    check(listening, "port: a listener runs");
    if (!listening)
        return;
    const std::string port = read_lines(port_file).front();
    const ULONGLONG before = GetTickCount64();
    const bool freed = platform::free_port(port, 5000);
    const ULONGLONG took = GetTickCount64() - before;
    // The note needs all three signs together: not freed, listener still alive, no owner listed.
    // If the table does name an owner, the same outcome is a failed check.
    if (!freed && alive(listener) && !listed_with_owner(port)) {
        note("this system's TCP table names no owner of a listener (and its netstat prints no process ids): "
             "the listener cannot be ended here, and the clean-up reports that the port is still taken");
    } else {
        check(freed && !alive(listener), "port: the listener's process is ended and the port is free",
              "port " + port + ", " + std::to_string(took) + " ms");
    }
    // The limit given was 5000 ms; one more second is allowed for the last round of waiting.
    check(took < 6000, "port: the clean-up keeps to its time limit", std::to_string(took) + " ms");
    // Also needed where the note was taken, since the listener still runs there. On a process that
    // has ended it does nothing.
    TerminateProcess(listener, 1);
    WaitForSingleObject(listener, 5000);
    CloseHandle(listener);

    // A listener that is never ended (this process itself) keeps the port: that is no success.
    std::string own_port;
    // The port belongs to this process, so free_port has to give up after its limit. That the run
    // gets past the call shows as well that the layer did not end its own process.
    SOCKET own = listen_on_loopback(own_port);
    check(own != INVALID_SOCKET, "port: this program listens itself");
    const ULONGLONG own_before = GetTickCount64();
    const bool own_freed = platform::free_port(own_port, 1000);
    const ULONGLONG own_took = GetTickCount64() - own_before;
    check(!own_freed && own_took < 2000, "port: a listener that is not ended is not reported as gone",
          std::to_string(own_took) + " ms");
    closesocket(own);
    // Text that is no port number and empty text both count as done, so callers need not test the
    // setting first.
    check(platform::free_port("not a port", 100) && platform::free_port("", 100),
          "port: no port is nothing to free");
}

void check_tools()
{
    wchar_t system_folder[MAX_PATH];
    // The returned length leaves out the terminator, so the string is built from exactly that many
    // characters. The comparison is exact, including upper and lower case.
    const UINT size = GetSystemDirectoryW(system_folder, MAX_PATH);
    const std::string shell = platform::command_shell().program;
    check(size > 0 && shell == narrow(std::wstring(system_folder, size) + L"\\cmd.exe") &&
              platform::command_shell().option == "/C",
          "tools: cmd.exe is taken from the system folder", shell);
}

} // namespace

// The wide entry point receives the arguments as UTF-16. With a narrow main, letters such as ş or
// ğ could be lost in the code page before echo_mode sees them.
int wmain(int argc, wchar_t **argv)
{
    SetConsoleOutputCP(CP_UTF8);
    // The child modes are handled before anything else, so a started copy makes no work folder and
    // prints no checks. The tests on argc guarantee that argv[2] and argv[3] exist where the modes
    // use them.
    if (argc >= 3 && std::wstring(argv[1]) == L"--echo")
        return echo_mode(argc, argv);
    if (argc >= 4 && std::wstring(argv[1]) == L"--child")
        return child_mode(argv);
    if (argc >= 3 && std::wstring(argv[1]) == L"--listen")
        return listen_mode(argv);
    if (argc >= 3 && std::wstring(argv[1]) == L"--parent")
        return parent_mode(argv);
    if (argc >= 2 && std::wstring(argv[1]) == L"--sleep") {
        Sleep(120000);
        return 0;
    }

    // The system's folder for temporary files, made when missing: a new profile may not have it yet.
    wchar_t temp[MAX_PATH + 1];
    const DWORD temp_size = GetTempPathW(MAX_PATH + 1, temp);
    const fs::path temp_folder = fs::path(std::wstring(temp, temp_size)).parent_path();
    // Makes missing parent folders too. It returns ERROR_SUCCESS when the folder was created and
    // another code when it existed, which decides the extra text in the check below.
    const int made = temp_size == 0 ? -1 : SHCreateDirectoryExW(nullptr, temp_folder.c_str(), nullptr);
    // The process id keeps runs at the same time apart.
    const fs::path work = temp_folder / (L"halvex-layer-" + std::to_wstring(GetCurrentProcessId()));
    CreateDirectoryW(work.c_str(), nullptr);
    const DWORD work_attributes = GetFileAttributesW(work.c_str());
    check(work_attributes != INVALID_FILE_ATTRIBUTES && (work_attributes & FILE_ATTRIBUTE_DIRECTORY),
          "work folder: made in the system's folder for temporary files",
          narrow(work.native()) + (made == ERROR_SUCCESS ? " (that folder was made first)" : ""));
    // The checks below need this folder for their files, so this is the one failure that ends the
    // run early, with the totals still printed.
    if (work_attributes == INVALID_FILE_ATTRIBUTES) {
        std::printf("%d passed, %d failed\n", passed, failed);
        return 1;
    }

    // The checks share the work folder but use different names in it, and each of them makes what
    // it needs.
    check_tools();
    check_command_lines();
    check_autostart(work);
    check_relaunch(work);
    check_file_trees(work);
    check_modification_times(work);
    check_process_trees(work);
    check_ports(work);

    std::error_code ignored;
    // A folder that cannot be removed completely does not change the result, so its error is
    // dropped.
    fs::remove_all(work, ignored);
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
