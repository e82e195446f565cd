#include "core/platform/platform.h"
#include "core/tcp_port.h"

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

#include <dirent.h>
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
    // pid (comm) state ppid pgrp session ...; comm may hold spaces and parentheses, so read on after
    // the last ')'.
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

// Sends `signal` to `pid` unless it has ended or left the tree since the scan that found it among
// `members`. It is held through a pidfd while it is checked and signalled, so that a number taken
// over by a stranger after the scan is left alone; by its number where no pidfd can be had (kernels
// before 5.3, no descriptor to spare). False when it has ended or is no member.
bool signal_member(pid_t pid, pid_t root, const std::set<pid_t> &members, int signal)
{
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0 && errno == ESRCH)
        return false;
    const auto info = read_process(pid);
    const bool member =
        info && !has_ended(*info) && (pid == root || info->session == root || members.count(info->ppid));
    if (member) {
        if (fd >= 0)
            ::syscall(SYS_pidfd_send_signal, fd, signal, nullptr, 0);
        else
            ::kill(pid, signal);
    }
    if (fd >= 0)
        ::close(fd);
    return member;
}

// The force step of a stop: kills the tree rooted at `root` and answers what was killed. The root is
// stopped first (SIGSTOP cannot be caught) and killed last. While it is there, every orphan of the
// tree is re-parented to it, its subreaper, so that rounds of kills, scan after scan, also reach what
// a member started just before it was killed (a supervisor that restarts its server, a loop that
// keeps detaching), and the stopped root starts nothing new. The rounds end when no member is left
// alive but the root, or at `deadline`.
std::set<pid_t> kill_tree(pid_t root, Clock::time_point deadline)
{
    std::set<pid_t> killed{root};
    signal_member(root, root, killed, SIGSTOP);
    for (;;) {
        const std::vector<ProcessInfo> table = process_table();
        const std::set<pid_t> members = tree_members(table, root);
        bool any_alive = false;
        for (const ProcessInfo &info : table) {
            if (info.pid == root || !members.count(info.pid) || has_ended(info))
                continue;
            if (signal_member(info.pid, root, members, SIGKILL)) {
                killed.insert(info.pid);
                any_alive = true;
            }
        }
        if (!any_alive || Clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(POLL_INTERVAL);
    }
    signal_member(root, root, killed, SIGKILL);
    return killed;
}

bool wait_until_gone(const std::set<pid_t> &pids, Clock::time_point deadline)
{
    for (;;) {
        const bool all_gone = std::all_of(pids.begin(), pids.end(), [](pid_t pid) {
            const auto info = read_process(pid);
            return !info || has_ended(*info);
        });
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

unsigned long service_creation_flags()
{
    return 0;
}

bool adopt_service_process(std::int64_t)
{
    return true;
}

bool end_process_tree(std::int64_t pid, int timeout_ms)
{
    if (pid <= 0)
        return true;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    return wait_until_gone(kill_tree(static_cast<pid_t>(pid), deadline), deadline);
}

bool free_port(const std::string &port, int timeout_ms)
{
    const std::optional<std::uint16_t> parsed = tcp_port::parse(port);
    if (!parsed)
        return true;
    const int number = *parsed;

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
