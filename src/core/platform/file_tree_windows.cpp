#include "core/platform/platform.h"

#include <windows.h>

// Folder trees through the Win32 calls themselves, on extended-length ("\\?\") paths: no MAX_PATH limit,
// no name rewriting, and GetLastError() reaches the caller unchanged (mingw's std::filesystem turns
// every failed removal into "access denied" and cannot list a folder whose path is over 260 characters).

namespace fs = std::filesystem;

namespace {

using platform::EntryKind;

std::error_code last_error()
{
    return {static_cast<int>(GetLastError()), std::system_category()};
}

// The absolute, extended-length form of `path`: "\\?\C:\..." or "\\?\UNC\server\share\...".
std::wstring extended(const fs::path &path)
{
    const std::wstring given = path.native();
    if (given.rfind(L"\\\\?\\", 0) == 0)
        return given;
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD size =
            GetFullPathNameW(given.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (size == 0)
            return given;
        if (size < full.size()) {
            full.resize(size);
            break;
        }
        full.resize(size);
    }
    if (full.rfind(L"\\\\", 0) == 0)
        return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

bool is_missing(DWORD code)
{
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
}

// A reparse point that stands for another entry (a symbolic link or a junction) is a link; other
// reparse points (for example files kept in the cloud) are what their attributes say.
EntryKind kind_of(DWORD attributes, DWORD reparse_tag)
{
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) && IsReparseTagNameSurrogate(reparse_tag))
        return EntryKind::Link;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? EntryKind::Folder : EntryKind::File;
}

// The attributes of `path` itself, a link not followed; INVALID_FILE_ATTRIBUTES with the system's code
// otherwise.
DWORD attributes_of(const std::wstring &path, DWORD &reparse_tag)
{
    reparse_tag = 0;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return attributes;
    WIN32_FIND_DATAW data{};
    HANDLE find = FindFirstFileExW(path.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
    if (find != INVALID_HANDLE_VALUE) {
        reparse_tag = data.dwReserved0;
        FindClose(find);
    } else {
        reparse_tag = IO_REPARSE_TAG_SYMLINK; // unknown: never followed
    }
    return attributes;
}

} // namespace

namespace platform {

bool is_access_denied(int system_code)
{
    switch (static_cast<DWORD>(system_code)) {
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return true;
    default:
        return false;
    }
}

EntryKind entry_kind(const fs::path &path, std::error_code &ec)
{
    ec.clear();
    DWORD tag = 0;
    const DWORD attributes = attributes_of(extended(path), tag);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        if (!is_missing(GetLastError()))
            ec = last_error();
        return EntryKind::Missing;
    }
    return kind_of(attributes, tag);
}

std::vector<FolderEntry> list_folder(const fs::path &folder, std::error_code &ec)
{
    ec.clear();
    std::vector<FolderEntry> entries;
    const std::wstring pattern = extended(folder) + L"\\*";
    WIN32_FIND_DATAW data{};
    HANDLE find =
        FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) {
        ec = last_error();
        return entries;
    }
    do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..")
            continue;
        entries.push_back({folder / name, kind_of(data.dwFileAttributes, data.dwReserved0)});
    } while (FindNextFileW(find, &data));
    if (GetLastError() != ERROR_NO_MORE_FILES)
        ec = last_error();
    FindClose(find);
    return entries;
}

void remove_entry(const fs::path &path, EntryKind kind, std::error_code &ec)
{
    ec.clear();
    const std::wstring target = extended(path);
    bool folder = kind == EntryKind::Folder;
    if (kind == EntryKind::Link) {
        // A link to a folder (and every junction) is removed as a folder, which removes the link itself.
        DWORD tag = 0;
        const DWORD attributes = attributes_of(target, tag);
        folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    }
    const BOOL removed = folder ? RemoveDirectoryW(target.c_str()) : DeleteFileW(target.c_str());
    if (!removed && !is_missing(GetLastError()))
        ec = last_error();
}

void copy_modification_time(const fs::path &source, const fs::path &target, std::error_code &ec)
{
    ec.clear();
    // Backup semantics open a folder as well as a file (the C runtime's _wutime, behind
    // std::filesystem::last_write_time, opens a folder as a file and is refused); a link is opened
    // itself. Only the right to read or to write attributes is asked for, never to the content.
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT;
    const DWORD sharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE from = CreateFileW(extended(source).c_str(), FILE_READ_ATTRIBUTES, sharing, nullptr, OPEN_EXISTING,
                              flags, nullptr);
    if (from == INVALID_HANDLE_VALUE) {
        ec = last_error();
        return;
    }
    FILETIME modified{};
    const BOOL read = GetFileTime(from, nullptr, nullptr, &modified);
    if (!read)
        ec = last_error();
    CloseHandle(from);
    if (!read)
        return;
    HANDLE to = CreateFileW(extended(target).c_str(), FILE_WRITE_ATTRIBUTES, sharing, nullptr, OPEN_EXISTING,
                            flags, nullptr);
    if (to == INVALID_HANDLE_VALUE) {
        ec = last_error();
        return;
    }
    if (!SetFileTime(to, nullptr, nullptr, &modified))
        ec = last_error();
    CloseHandle(to);
}

void make_writable(const fs::path &path, EntryKind kind)
{
    if (kind != EntryKind::File && kind != EntryKind::Folder)
        return;
    const std::wstring target = extended(path);
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        SetFileAttributesW(target.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
}

std::optional<FileIdentity> file_identity(const fs::path &path)
{
    // Only the right to read attributes, which a folder that cannot be listed still grants. Backup
    // semantics are what open a folder at all; without FILE_FLAG_OPEN_REPARSE_POINT a link, a junction
    // or a mounted volume folder is followed to what it stands for.
    HANDLE handle = CreateFileW(extended(path).c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    const BOOL read = GetFileInformationByHandle(handle, &info);
    CloseHandle(handle);
    if (!read)
        return std::nullopt;
    return FileIdentity{info.dwVolumeSerialNumber,
                        (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

} // namespace platform
