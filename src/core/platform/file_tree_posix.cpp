#include "core/platform/platform.h"

#include <cerrno>

namespace fs = std::filesystem;

namespace {

platform::EntryKind kind_of(const fs::file_status &status)
{
    if (status.type() == fs::file_type::not_found)
        return platform::EntryKind::Missing;
    if (fs::is_symlink(status))
        return platform::EntryKind::Link;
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

void make_writable(const fs::path &path, EntryKind kind)
{
    std::error_code ignored;
    if (kind == EntryKind::File)
        fs::permissions(path, fs::perms::owner_write, fs::perm_options::add, ignored);
    else if (kind == EntryKind::Folder)
        fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ignored);
}

} // namespace platform
