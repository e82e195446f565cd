#include "core/platform/platform.h"
#include "core/tcp_port.h"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include <dirent.h>
#include <unistd.h>

// Process trees and port listeners through the POSIX process group calls and Linux's /proc.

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

// True when a process that has not yet ended belongs to process group `group`.
bool group_has_live_member(pid_t group)
{
    for (const long pid : numeric_entries("/proc")) {
        std::ifstream stat_file("/proc/" + std::to_string(pid) + "/stat");
        std::string stat;
        if (!std::getline(stat_file, stat))
            continue;
        // pid (comm) state ppid pgrp ...; comm may hold spaces and parentheses, so read after the last ')'.
        const size_t close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(stat.substr(close + 1));
        char state = 0;
        long ppid = 0;
        long pgrp = 0;
        if (!(rest >> state >> ppid >> pgrp))
            continue;
        if (pgrp != group)
            continue;
        // A zombie has closed its files, unless it is the first thread of a process whose other
        // threads are still on their way out.
        if ((state != 'Z' && state != 'X') ||
            numeric_entries("/proc/" + std::to_string(pid) + "/task").size() > 1)
            return true;
    }
    return false;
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
    const auto group = static_cast<pid_t>(pid);
    if (::kill(-group, SIGKILL) != 0 && errno == ESRCH) {
        // The child has not made its own group yet (or never did): it can have started nothing.
        ::kill(group, SIGKILL);
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (group_has_live_member(group)) {
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(POLL_INTERVAL);
    }
    return true;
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
