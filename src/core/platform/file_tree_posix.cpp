/*
 * Classifies, lists, removes and adjusts entries of a folder tree through std::filesystem, with
 * direct lstat, stat and utimensat calls for times and identities. Listing and single lookups
 * share one classification, fed with statuses that do not follow links.
 */
#include "core/platform/platform.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

platform::EntryKind kind_of(const fs::file_status &status)
{
    if (status.type() == fs::file_type::not_found)
        return platform::EntryKind::Missing;
    if (fs::is_symlink(status))
        return platform::EntryKind::Link;
    // Sockets, pipes and devices count as File too.
    return fs::is_directory(status) ? platform::EntryKind::Folder : platform::EntryKind::File;
}

} // namespace

namespace platform {

bool is_access_denied(int system_code)
{
    return system_code == EACCES || system_code == EPERM;
}

EntryKind entry_kind(const fs::path &path, std::error_code &ec)
{
    const fs::file_status status = fs::symlink_status(path, ec);
    // An absent entry can also set ec, hence the clear. Other errors return Missing as well, so
    // callers must test ec.
    if (status.type() == fs::file_type::not_found) {
        ec.clear();
        return EntryKind::Missing;
    }
    return ec ? EntryKind::Missing : kind_of(status);
}

std::vector<FolderEntry> list_folder(const fs::path &folder, std::error_code &ec)
{
    std::vector<FolderEntry> entries;
    fs::directory_iterator it(folder, ec);
    // An error ends the loop but keeps the entries gathered so far: the list is complete only when
    // ec is clear.
    for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
        const fs::file_status status = it->symlink_status(ec);
        if (ec)
            break;
        entries.push_back({it->path(), kind_of(status)});
    }
    return entries;
}

void remove_entry(const fs::path &path, EntryKind, std::error_code &ec)
{
    fs::remove(path, ec);
}

void copy_modification_time(const fs::path &source, const fs::path &target, std::error_code &ec)
{
    ec.clear();
    struct stat info {};
    if (::lstat(source.c_str(), &info) != 0) {
        ec.assign(errno, std::system_category());
        return;
    }
    // The access time is left as it is; a link gets the time itself, its target is never touched.
    const struct timespec times[2] = {{0, UTIME_OMIT}, info.st_mtim};
    if (::utimensat(AT_FDCWD, target.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
        ec.assign(errno, std::system_category());
}

void make_writable(const fs::path &path, EntryKind kind)
{
    std::error_code ignored;
    // Links are skipped because permissions would change their target. Bits are only added: a 0444
    // file becomes 0644, a 0555 folder 0755.
    if (kind == EntryKind::File)
        fs::permissions(path, fs::perms::owner_write, fs::perm_options::add, ignored);
    else if (kind == EntryKind::Folder)
        fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ignored);
}

std::optional<FileIdentity> file_identity(const fs::path &path)
{
    struct stat info {};
    // stat follows links, unlike lstat, so a link and its target give the same pair.
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

} // namespace platform
