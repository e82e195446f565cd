#include "core/file_tree.h"

#include "core/platform/platform.h"

#include <QDir>
#include <QFileInfo>

#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace {

fs::path fs_path(const QString &path)
{
    fs::path result = QFileInfo(path).filesystemFilePath();
    // "a/b/" names the folder b: drop trailing separators so that parent_path() is really the parent.
    while (!result.has_filename() && result.has_relative_path())
        result = result.parent_path();
    return result;
}

QString shown(const fs::path &path)
{
    return QDir::toNativeSeparators(QFileInfo(path).filePath());
}

FileTreeError failure(std::error_code code, const fs::path &path)
{
    return {code, shown(path)};
}

FileTreeError failure(std::error_code code, const fs::path &from, const fs::path &to)
{
    return {code, shown(from) + QStringLiteral(" -> ") + shown(to)};
}

using platform::FolderEntry;
using Kind = platform::EntryKind;

// The walk goes through the operating-system layer: on Windows it uses the system's own calls on
// extended-length paths, so that long paths, junctions and the system's error codes are seen as they are.
Kind kind_of(const fs::path &path, std::error_code &ec)
{
    return platform::entry_kind(path, ec);
}

std::vector<FolderEntry> list_folder(const fs::path &folder, std::error_code &ec)
{
    return platform::list_folder(folder, ec);
}

class Remover {
public:
    explicit Remover(FileTree::Removal mode) : _mode(mode) {}

    // Removes `path` and, for a folder, everything inside it first. `parent` is the folder holding it when
    // that folder is part of the tree being removed (its write permission governs the removal on POSIX).
    // Returns false when the removal must stop.
    bool remove(const fs::path &path, Kind kind, const fs::path *parent)
    {
        if (kind == Kind::Folder && !remove_content(path, parent))
            return false;
        std::error_code ec;
        platform::remove_entry(path, kind, ec);
        if (ec && _mode == FileTree::Removal::MakeWritableAndRetry) {
            platform::make_writable(path, kind);
            if (parent)
                platform::make_writable(*parent, Kind::Folder);
            ec.clear();
            platform::remove_entry(path, kind, ec);
        }
        return !ec || fail(failure(ec, path));
    }

    FileTreeError first_error;

private:
    bool remove_content(const fs::path &folder, const fs::path *parent)
    {
        std::error_code ec;
        std::vector<FolderEntry> children = list_folder(folder, ec);
        if (ec && _mode == FileTree::Removal::MakeWritableAndRetry) {
            platform::make_writable(folder, Kind::Folder);
            if (parent)
                platform::make_writable(*parent, Kind::Folder);
            ec.clear();
            children = list_folder(folder, ec);
        }
        if (ec && !fail(failure(ec, folder)))
            return false;
        for (const FolderEntry &child : children) {
            if (!remove(child.path, child.kind, &folder))
                return false;
        }
        return true;
    }

    // Records a failure; true when the removal goes on regardless.
    bool fail(FileTreeError error)
    {
        if (!first_error)
            first_error = std::move(error);
        return _mode == FileTree::Removal::IgnoreErrors;
    }

    FileTree::Removal _mode;
};

// One entry of a tree being copied, relative to the tree's top.
struct CopyItem {
    fs::path relative;
    Kind kind;
};

// The whole source, listed before the target is created. A folder always comes before its content.
FileTreeError list_source(const fs::path &from, std::vector<CopyItem> &items)
{
    std::error_code ec;
    std::vector<fs::path> pending{fs::path()};
    while (!pending.empty()) {
        const fs::path relative = pending.back();
        pending.pop_back();
        const fs::path folder = relative.empty() ? from : from / relative;
        const std::vector<FolderEntry> children = list_folder(folder, ec);
        if (ec)
            return failure(ec, folder);
        for (const FolderEntry &child : children) {
            const fs::path child_relative = relative / child.path.filename();
            items.push_back({child_relative, child.kind});
            if (child.kind == Kind::Folder)
                pending.push_back(child_relative);
        }
    }
    return {};
}

// The target folder, new, with any missing parents.
FileTreeError create_target(const fs::path &to)
{
    std::error_code ec;
    if (to.has_parent_path() && to.parent_path() != to) {
        fs::create_directories(to.parent_path(), ec);
        if (ec)
            return failure(ec, to.parent_path());
    }
    if (!fs::create_directory(to, ec) && !ec)
        ec = std::make_error_code(std::errc::file_exists);
    return ec ? failure(ec, to) : FileTreeError{};
}

FileTreeError copy_item(const fs::path &from, const fs::path &to, const CopyItem &item)
{
    std::error_code ec;
    const fs::path src = from / item.relative;
    const fs::path dst = to / item.relative;
    switch (item.kind) {
    case Kind::Folder:
        if (!fs::create_directory(dst, ec) && !ec)
            ec = std::make_error_code(std::errc::file_exists);
        return ec ? failure(ec, dst) : FileTreeError{};
    case Kind::Link:
        // The link keeps its own modification time, as a file does; its target is never touched.
        fs::copy_symlink(src, dst, ec);
        if (!ec)
            platform::copy_modification_time(src, dst, ec);
        return ec ? failure(ec, src, dst) : FileTreeError{};
    case Kind::File:
    case Kind::Missing:
        break;
    }
    fs::copy_file(src, dst, fs::copy_options::none, ec);
    if (!ec)
        platform::copy_modification_time(src, dst, ec);
    return ec ? failure(ec, src, dst) : FileTreeError{};
}

// Folder times last, deepest first, once nothing more is written into the folders. Through the
// operating-system layer: std::filesystem cannot set a folder's time on Windows.
FileTreeError copy_folder_times(const fs::path &from, const fs::path &to,
                                const std::vector<fs::path> &folders)
{
    std::error_code ec;
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
        const fs::path src = it->empty() ? from : from / *it;
        const fs::path dst = it->empty() ? to : to / *it;
        platform::copy_modification_time(src, dst, ec);
        if (ec)
            return failure(ec, src, dst);
    }
    return {};
}

} // namespace

QString FileTreeError::message() const
{
    return QString::fromStdString(code.message()) + QStringLiteral(": ") + detail;
}

bool FileTreeError::access_denied() const
{
    if (code == std::errc::permission_denied || code == std::errc::operation_not_permitted)
        return true;
    return code.category() == std::system_category() && platform::is_access_denied(code.value());
}

bool FileTree::entry_exists(const QString &path)
{
    std::error_code ec;
    return kind_of(fs_path(path), ec) != Kind::Missing;
}

FileTreeError FileTree::copy_tree(const QString &source, const QString &target)
{
    const fs::path from = fs_path(source);
    const fs::path to = fs_path(target);
    std::vector<CopyItem> items;
    if (FileTreeError error = list_source(from, items))
        return error;
    if (FileTreeError error = create_target(to))
        return error;
    std::vector<fs::path> folders{fs::path()};
    for (const CopyItem &item : items) {
        if (FileTreeError error = copy_item(from, to, item))
            return error;
        if (item.kind == Kind::Folder)
            folders.push_back(item.relative);
    }
    return copy_folder_times(from, to, folders);
}

FileTreeError FileTree::remove_tree(const QString &path, Removal mode)
{
    const fs::path root = fs_path(path);
    std::error_code ec;
    const Kind kind = kind_of(root, ec);
    if (ec)
        return failure(ec, root);
    if (kind == Kind::Missing)
        return {};
    Remover remover(mode);
    remover.remove(root, kind, nullptr);
    return remover.first_error;
}
