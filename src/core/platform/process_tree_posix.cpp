#include "core/platform/platform.h"
#include "core/platform/proc_stats_parser.h"
#include "core/platform/tcp_port_text.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <fstream>
#include <map>
#include <mutex>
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
//
// A stop may outlive the root (a root that ends when asked, or one that ended on its own), so every
// member a stop has seen is held through a pidfd until the stop is over, whoever its parent becomes,
// and the members are stopped (SIGSTOP) before they are signalled, so that none starts anything the
// scans would not see.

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

std::string read_file(const std::string &name)
{
    std::ifstream file(name);
    std::string text;
    std::getline(file, text, '\0');
    return text;
}

std::optional<ProcessInfo> read_process(pid_t pid)
{
    const auto stat = parse_process_stat(read_file("/proc/" + std::to_string(pid) + "/stat"));
    if (!stat)
        return std::nullopt;
    ProcessInfo info;
    info.pid = pid;
    info.state = stat->state;
    info.ppid = static_cast<pid_t>(stat->ppid);
    info.session = static_cast<pid_t>(stat->session);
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

// Members of a service tree held by a stop: process id and pidfd (-1 where no pidfd can be had:
// kernels before 5.3, no descriptor to spare; the process is then reached by its number).
using HeldMembers = std::map<pid_t, int>;

// The processes of the service tree rooted at `root`: the root, the members of the session it leads,
// the `held` ones, and every descendant of those through the parent links. The calling process is
// never one of them.
std::set<pid_t> tree_members(const std::vector<ProcessInfo> &table, pid_t root, const HeldMembers &held = {})
{
    std::set<pid_t> members;
    std::multimap<pid_t, pid_t> children;
    for (const ProcessInfo &info : table) {
        if (info.pid == root || info.session == root || held.count(info.pid))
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

void send_signal(pid_t pid, int fd, int signal)
{
    if (fd >= 0)
        ::syscall(SYS_pidfd_send_signal, fd, signal, nullptr, 0);
    else
        ::kill(pid, signal);
}

void release(HeldMembers &held)
{
    for (const auto &[pid, fd] : held) {
        if (fd >= 0)
            ::close(fd);
    }
    held.clear();
}

// Lets go of the held members that are gone for good (reaped): their numbers may be taken over.
void let_go_of_reaped(HeldMembers &held)
{
    for (auto it = held.begin(); it != held.end();) {
        const bool reaped =
            it->second >= 0
                ? ::syscall(SYS_pidfd_send_signal, it->second, 0, nullptr, 0) != 0 && errno == ESRCH
                : ::kill(it->first, 0) != 0 && errno == ESRCH;
        if (!reaped) {
            ++it;
            continue;
        }
        if (it->second >= 0)
            ::close(it->second);
        it = held.erase(it);
    }
}

// Holds `pid`, found among `members` by the last scan, unless it has ended or left the tree since:
// a number taken over by a stranger after the scan is left alone. True when it is held.
bool hold(pid_t pid, pid_t root, const std::set<pid_t> &members, HeldMembers &held)
{
    if (held.count(pid))
        return true;
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0 && errno == ESRCH)
        return false;
    const auto info = read_process(pid);
    const bool member =
        info && !has_ended(*info) && (pid == root || info->session == root || members.count(info->ppid));
    if (member)
        held.emplace(pid, fd);
    else if (fd >= 0)
        ::close(fd);
    return member;
}

// Holds and stops (SIGSTOP cannot be caught) every member of the tree rooted at `root`, scan after
// scan, until all of them are stopped: a stopped process starts nothing, so the scan that finds every
// member stopped has found the whole tree, whichever of its members detach or end on the way. False
// when `deadline` came first.
bool freeze(pid_t root, HeldMembers &held, Clock::time_point deadline)
{
    for (;;) {
        let_go_of_reaped(held);
        const std::vector<ProcessInfo> table = process_table();
        const std::set<pid_t> members = tree_members(table, root, held);
        bool all_stopped = true;
        for (const ProcessInfo &info : table) {
            if (!members.count(info.pid) || has_ended(info) || !hold(info.pid, root, members, held) ||
                info.state == 'T' || info.state == 't')
                continue;
            send_signal(info.pid, held.at(info.pid), SIGSTOP);
            all_stopped = false;
        }
        if (all_stopped)
            return true;
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(POLL_INTERVAL);
    }
}

// The members that ask_process_tree_to_end asked and found still there when its grace ran out, by
// root, for the end_process_tree of the same root that follows: the root may have ended first, and
// what it no longer adopts is then reached through these alone.
std::mutex asked_mutex;
std::map<pid_t, HeldMembers> asked_by_root;

HeldMembers take_asked(pid_t root)
{
    const std::lock_guard lock(asked_mutex);
    HeldMembers held;
    if (const auto it = asked_by_root.find(root); it != asked_by_root.end()) {
        held = std::move(it->second);
        asked_by_root.erase(it);
    }
    return held;
}

// How long the force step goes on killing what a freeze that ran out of time did not reach.
constexpr auto STRAGGLER_TIME = std::chrono::seconds(1);

// Kills every held member but the root that is not in `killed` yet, and adds it there. True when there
// was one.
bool kill_members(pid_t root, const HeldMembers &held, std::set<pid_t> &killed)
{
    bool any = false;
    for (const auto &[pid, fd] : held) {
        if (pid == root || !killed.insert(pid).second)
            continue;
        send_signal(pid, fd, SIGKILL);
        any = true;
    }
    return any;
}

// The force step of a stop: kills the tree rooted at `root` and answers what was killed. Every member
// is held and stopped first (the root too), then all are killed at once, the root last; the members
// that the gentle step asked are among them even where the root no longer adopts them. When the
// freeze runs out of time (a tree that forks faster than a loaded machine scans it), members started
// after its last scan are still running: the root, stopped but alive, adopts whatever they leave once
// their parents are killed, so scan after scan finds them and kills them too, and the root goes only
// when a scan finds nothing new (or STRAGGLER_TIME later). Killed before it, they would pass to init.
std::set<pid_t> kill_tree(pid_t root, Clock::time_point deadline)
{
    HeldMembers held = take_asked(root);
    const bool frozen = freeze(root, held, deadline);
    std::set<pid_t> killed;
    kill_members(root, held, killed);
    if (!frozen) {
        const auto give_up = Clock::now() + STRAGGLER_TIME;
        for (;;) {
            const std::vector<ProcessInfo> table = process_table();
            const std::set<pid_t> members = tree_members(table, root, held);
            for (const ProcessInfo &info : table) {
                if (members.count(info.pid) && !killed.count(info.pid) && !has_ended(info))
                    hold(info.pid, root, members, held);
            }
            if (!kill_members(root, held, killed) || Clock::now() >= give_up)
                break;
            std::this_thread::sleep_for(POLL_INTERVAL);
        }
    }
    if (const auto it = held.find(root); it != held.end()) {
        send_signal(root, it->second, SIGKILL);
        killed.insert(root);
    }
    release(held);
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

std::optional<TreeUsage> read_tree_usage(std::int64_t pid)
{
    if (pid <= 0)
        return std::nullopt;
    const auto root = static_cast<pid_t>(pid);
    const std::vector<ProcessInfo> table = process_table();
    if (std::none_of(table.begin(), table.end(),
                     [&](const ProcessInfo &info) { return info.pid == root && !has_ended(info); }))
        return std::nullopt;
    static const long ticks = ::sysconf(_SC_CLK_TCK);
    static const long page = ::sysconf(_SC_PAGESIZE);
    TreeUsage usage;
    for (const pid_t member : tree_members(table, root)) {
        const std::string folder = "/proc/" + std::to_string(member);
        const auto stat = parse_process_stat(read_file(folder + "/stat"));
        if (!stat || stat->state == 'Z' || stat->state == 'X')
            continue;
        usage.cpu_ns +=
            (stat->utime + stat->stime) * 1'000'000'000ULL / std::uint64_t(ticks > 0 ? ticks : 100);
        if (const auto resident = parse_statm_resident(read_file(folder + "/statm")))
            usage.resident_bytes += *resident * std::uint64_t(page > 0 ? page : 4096);
        ++usage.processes;
    }
    return usage;
}

bool ask_process_tree_to_end(std::int64_t pid, int grace_ms)
{
    if (pid <= 0)
        return true;
    const auto root = static_cast<pid_t>(pid);
    const auto deadline = Clock::now() + std::chrono::milliseconds(grace_ms);
    // The whole tree is stopped, then every member is asked, the root right after the others, and all
    // go on at once: a supervisor root is asked along with the workers it would start again, and a
    // member that ends when asked ends before it can start anything more. Each process is asked once
    // (a second SIGTERM could cut its own clean-up short); what a clean-up starts is asked when a
    // later scan finds it.
    HeldMembers held = take_asked(root);
    freeze(root, held, deadline);
    for (const auto &[member, fd] : held) {
        if (member != root)
            send_signal(member, fd, SIGTERM);
    }
    if (const auto it = held.find(root); it != held.end())
        send_signal(root, it->second, SIGTERM);
    for (const auto &[member, fd] : held)
        send_signal(member, fd, SIGCONT);
    for (;;) {
        let_go_of_reaped(held);
        const std::vector<ProcessInfo> table = process_table();
        const std::set<pid_t> members = tree_members(table, root, held);
        bool alive = false;
        for (const ProcessInfo &info : table) {
            if (!members.count(info.pid) || has_ended(info))
                continue;
            if (!held.count(info.pid)) {
                if (!hold(info.pid, root, members, held))
                    continue;
                send_signal(info.pid, held.at(info.pid), SIGTERM);
            }
            alive = true;
        }
        if (!alive) {
            release(held);
            return true;
        }
        if (Clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(POLL_INTERVAL);
    }
    // Those that have ended are let go: only a pidfd keeps a number from being taken over meanwhile.
    for (auto it = held.begin(); it != held.end();) {
        const auto info = read_process(it->first);
        if (info && !has_ended(*info)) {
            ++it;
            continue;
        }
        if (it->second >= 0)
            ::close(it->second);
        it = held.erase(it);
    }
    const std::lock_guard lock(asked_mutex);
    HeldMembers &kept = asked_by_root[root];
    release(kept);
    kept = std::move(held);
    return false;
}

bool in_process_tree(std::int64_t root, std::int64_t pid)
{
    if (root <= 0 || pid <= 0)
        return false;
    return tree_members(process_table(), static_cast<pid_t>(root)).count(static_cast<pid_t>(pid)) > 0;
}

std::vector<PortHolder> port_holders(const std::string &port)
{
    const std::optional<std::uint16_t> parsed = tcp_port::parse(port);
    if (!parsed)
        return {};
    const auto inodes = listening_inodes(*parsed);
    if (inodes.empty())
        return {};
    std::vector<PortHolder> holders;
    for (const pid_t owner : socket_owners(inodes)) {
        const auto stat = parse_process_stat(read_file("/proc/" + std::to_string(owner) + "/stat"));
        holders.push_back({owner, stat ? stat->comm : std::string()});
    }
    return holders;
}

} // namespace platform
