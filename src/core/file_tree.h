#pragma once

#include <QString>

#include <system_error>

// The outcome of a folder-tree operation: empty on success, otherwise the operating system's error and
// the entry it happened on.
struct FileTreeError {
    std::error_code code;
    QString detail; // the entry (or "source -> target") the error happened on, in native form

    explicit operator bool() const { return static_cast<bool>(code); }
    // "Permission denied: /path/entry" in the operating system's words.
    QString message() const;
    // True for "access denied" errors: missing permission, an operation the system does not allow, and on
    // Windows a file held open by another process.
    bool access_denied() const;
};

// Copying and removing folder trees. A symbolic link (or a Windows junction) inside a tree is never
// followed: it is copied as a link and removed as a link, so nothing outside the tree is read or touched.
class FileTree {
public:
    FileTree() = delete;

    // True when `path` names any entry, a dangling link included.
    static bool entry_exists(const QString &path);

    // Copies the folder `source` (followed if it is itself a link) to the new folder `target`: every file,
    // sub-folder and link, with file contents and modification times, and the permissions of files (new
    // folders keep the default permissions, so the copy can be written into). Missing parent folders
    // of `target` are created; `target` itself must not exist. The source is listed completely before
    // anything is created, so a target inside the source never copies itself. Stops at the first error;
    // what was copied until then stays.
    static FileTreeError copy_tree(const QString &source, const QString &target);

    enum class Removal {
        StopAtFirstError,     // one pass; the first failure ends it
        MakeWritableAndRetry, // a failed entry is made writable and tried once more before giving up
        IgnoreErrors,         // removes what it can and reports the first failure only
    };

    // Removes `path` depth first: a folder with everything in it, a file, or a link as itself.
    // A missing `path` is not an error.
    static FileTreeError remove_tree(const QString &path, Removal mode);
};
