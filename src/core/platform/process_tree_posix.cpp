#include "core/platform/platform.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <thread>
#include <utility>

#include <dirent.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

// Process trees and port listeners through Linux's /proc.
//
// A service's tree is found through parent links from its first process, the root. A service may
// leave its process group and session (setsid, a double fork), clear its environment, and the
// processes in between may exit, so neither the group, the session nor an inherited mark reaches all
// of it. The root is therefore made a child subreaper (kept across exec): every orphan in the service
// is re-parented to the root instead of to init, and the root's descendants are then exactly what the
// service started while it runs. Another service has a root of its own, and a process of the user's
// never has a root as an ancestor, so neither is ever reached. Rejected: the program itself as the
// subreaper (it would adopt every orphan of the program, a browser opened for the user too, and would
// have to reap children it cannot tell apart from those QProcess waits for), and a cgroup per service
// (a writable cgroup v2 subtree is not delegated to desktop programs nor to CI containers, so this
// would be needed as the fallback anyway). The adopted orphans are the root's to reap; once the root
// ends, whatever is left goes to init, which reaps it.

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto POLL_INTERVAL = std::chrono::milliseconds(5);

// The numeric entries of a /proc-like folder: process ids, or file descriptors.
std::vector<long> numeric_entries(const std::string &folder)
{
    std::vector<long> out;
    DIR *dir = ::opendir(folder.c_str());
    if (!dir)
        return out;
    while (const dirent *entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        long value = 0;
        const auto [ptr, ec] = std::from_chars(name.data(), name.data() + name.size(), value);
        if (ec == std::errc() && ptr == name.data() + name.size())
            out.push_back(value);
    }
    ::closedir(dir);
    return out;
}

// One process as /proc/<pid>/stat gives it.
struct ProcessInfo {
    pid_t pid = 0;
    char state = 0;
    pid_t ppid = 0;
    pid_t session = 0;
};

std::optional<ProcessInfo> read_process(pid_t pid)
{
    std::ifstream stat_file("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(stat_file, stat))
        return std::nullopt;
    // pid (comm) state ppid pgrp session ...; comm may hold spaces and parentheses, so read after the last
    // ')'.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    std::istringstream rest(stat.substr(close + 1));
    ProcessInfo info;
    long ppid = 0;
    long group = 0;
    long session = 0;
    if (!(rest >> info.state >> ppid >> group >> session))
        return std::nullopt;
    info.pid = pid;
    info.ppid = static_cast<pid_t>(ppid);
    info.session = static_cast<pid_t>(session);
    return info;
}

std::vector<ProcessInfo> process_table()
{
    std::vector<ProcessInfo> table;
    for (const long pid : numeric_entries("/proc")) {
        if (const auto info = read_process(static_cast<pid_t>(pid)))
            table.push_back(*info);
    }
    return table;
}

// True when `info` has ended. A zombie has closed its files, unless it is the first thread of a
// process whose other threads are still on their way out.
bool has_ended(const ProcessInfo &info)
{
    return (info.state == 'Z' || info.state == 'X') &&
           numeric_entries("/proc/" + std::to_string(info.pid) + "/task").size() <= 1;
}

// The processes of the service tree rooted at `root`: the root, the members of the session it leads,
// and every descendant of those through the parent links. The calling process is never one of them.
std::set<pid_t> tree_members(const std::vector<ProcessInfo> &table, pid_t root)
{
    std::set<pid_t> members;
    std::multimap<pid_t, pid_t> children;
    for (const ProcessInfo &info : table) {
        if (info.pid == root || info.session == root)
            members.insert(info.pid);
        children.emplace(info.ppid, info.pid);
    }
    std::vector<pid_t> pending(members.begin(), members.end());
    while (!pending.empty()) {
        const pid_t parent = pending.back();
        pending.pop_back();
        const auto [first, last] = children.equal_range(parent);
        for (auto it = first; it != last; ++it) {
            if (members.insert(it->second).second)
                pending.push_back(it->second);
        }
    }
    members.erase(::getpid());
    return members;
}

// A process held through a pidfd where the system has them, so that a signal never reaches another
// process that took over the number after this one ended. Without pidfds (kernels before 5.3), the
// number itself.
class ProcessRef {
public:
    explicit ProcessRef(pid_t pid) : _pid(pid), _fd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)))
    {
        _by_number = _fd < 0 && errno == ENOSYS;
    }
    ~ProcessRef()
    {
        if (_fd >= 0)
            ::close(_fd);
    }
    ProcessRef(ProcessRef &&other) noexcept
        : _pid(other._pid), _fd(std::exchange(other._fd, -1)), _by_number(other._by_number)
    {
    }
    ProcessRef(const ProcessRef &) = delete;
    ProcessRef &operator=(const ProcessRef &) = delete;
    ProcessRef &operator=(ProcessRef &&) = delete;

    void signal(int number) const
    {
        if (_fd >= 0)
            ::syscall(SYS_pidfd_send_signal, _fd, number, nullptr, 0);
        else if (_by_number)
            ::kill(_pid, number);
    }

    // Gone: reaped, or a zombie whose threads have all ended (a pidfd turns readable then).
    bool gone() const
    {
        if (_fd >= 0) {
            pollfd watch{_fd, POLLIN, 0};
            return ::poll(&watch, 1, 0) > 0;
        }
        if (!_by_number)
            return true; // it had ended before it could be opened
        const auto info = read_process(_pid);
        return !info || has_ended(*info);
    }

private:
    pid_t _pid;
    int _fd;
    bool _by_number = false;
};

using ServiceTree = std::map<pid_t, ProcessRef>;

// Stops (SIGSTOP, which cannot be caught or ignored) every member of the tree rooted at `root`, scan
// after scan, until a scan finds no member that is not stopped yet. A stopped process cannot start
// another one, so a supervisor in the tree cannot replace what is about to be killed; a child that a
// member started before it stopped shows up in the next scan. Each member is checked again once it
// is held, so that a number taken over by a stranger between the scan and the hold is left alone.
ServiceTree freeze_tree(pid_t root, Clock::time_point deadline)
{
    ServiceTree tree;
    for (;;) {
        const std::set<pid_t> members = tree_members(process_table(), root);
        bool grew = false;
        for (const pid_t pid : members) {
            if (tree.count(pid))
                continue;
            ProcessRef ref(pid);
            const auto info = read_process(pid);
            if (!info || (pid != root && info->session != root && !members.count(info->ppid)))
                continue;
            ref.signal(SIGSTOP);
            tree.emplace(pid, std::move(ref));
            grew = true;
        }
        if (!grew || Clock::now() >= deadline)
            return tree;
    }
}

// The force step of a stop: every held member of the tree is killed at once.
void kill_tree(const ServiceTree &tree)
{
    for (const auto &[pid, ref] : tree)
        ref.signal(SIGKILL);
}

bool wait_until_gone(const ServiceTree &tree, Clock::time_point deadline)
{
    for (;;) {
        const bool all_gone =
            std::all_of(tree.begin(), tree.end(), [](const auto &member) { return member.second.gone(); });
        if (all_gone)
            return true;
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(POLL_INTERVAL);
    }
}

// The inodes of the sockets that listen on `port` (TCP state 0A) in /proc/net/tcp and tcp6.
std::set<unsigned long> listening_inodes(int port)
{
    std::set<unsigned long> inodes;
    for (const char *table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream file(table);
        std::string line;
        std::getline(file, line); // header
        while (std::getline(file, line)) {
            // sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode ...
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout;
            unsigned long inode = 0;
            if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
                  timeout >> inode))
                continue;
            const size_t colon = local.rfind(':');
            if (state != "0A" || colon == std::string::npos)
                continue;
            int local_port = 0;
            const auto [ptr, ec] =
                std::from_chars(local.data() + colon + 1, local.data() + local.size(), local_port, 16);
            if (ec == std::errc() && local_port == port && inode != 0)
                inodes.insert(inode);
        }
    }
    return inodes;
}

// The processes that hold one of `inodes` open, found through their /proc/<pid>/fd links.
std::set<pid_t> socket_owners(const std::set<unsigned long> &inodes)
{
    std::set<pid_t> owners;
    for (const long pid : numeric_entries("/proc")) {
        const std::string fd_folder = "/proc/" + std::to_string(pid) + "/fd";
        for (const long fd : numeric_entries(fd_folder)) {
            const std::string link = fd_folder + "/" + std::to_string(fd);
            char target[128];
            const ssize_t size = ::readlink(link.c_str(), target, sizeof target - 1);
            if (size <= 0)
                continue;
            const std::string_view text(target, static_cast<size_t>(size));
            if (!text.starts_with("socket:[") || !text.ends_with("]"))
                continue;
            unsigned long inode = 0;
            const std::string_view digits = text.substr(8, text.size() - 9);
            const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), inode);
            if (ec == std::errc() && inodes.count(inode)) {
                owners.insert(static_cast<pid_t>(pid));
                break;
            }
        }
    }
    return owners;
}

} // namespace

namespace platform {

CommandShell command_shell()
{
    return {"/bin/sh", "-c"};
}

std::string bundled_php_name()
{
    return "php";
}

void start_own_process_group()
{
    ::setsid();
    ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
}

bool end_process_tree(std::int64_t pid, int timeout_ms)
{
    if (pid <= 0)
        return true;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    const ServiceTree tree = freeze_tree(static_cast<pid_t>(pid), deadline);
    kill_tree(tree);
    return wait_until_gone(tree, deadline);
}

bool free_port(const std::string &port, int timeout_ms)
{
    int number = 0;
    const auto [ptr, ec] = std::from_chars(port.data(), port.data() + port.size(), number);
    if (port.empty() || ec != std::errc() || ptr != port.data() + port.size() || number <= 0 ||
        number > 65535)
        return true;

    const pid_t self = ::getpid();
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        const auto inodes = listening_inodes(number);
        if (inodes.empty())
            return true;
        // Owners already signalled are signalled again until their sockets are gone; when no owner
        // can be signalled (this process, or one of another user), waiting would not help.
        bool pending = false;
        for (const pid_t owner : socket_owners(inodes)) {
            if (owner != self && ::kill(owner, SIGKILL) == 0)
                pending = true;
        }
        if (!pending || Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(POLL_INTERVAL);
    }
}

} // namespace platform
