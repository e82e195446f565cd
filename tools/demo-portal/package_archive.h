#pragma once

#include <QByteArray>
#include <QString>

// The ZIP archive of the folder as it is on disk, each entry stored as "<top_folder>/<relative path>":
// every file and folder (an empty one as the entry "x/"), and every symbolic link as a link (Unix mode
// S_IFLNK, its text as the content), never followed. Each entry keeps its permission bits (Unix
// external attributes) and, files and folders, their modification time (also as an extended timestamp).
// Left out, and nothing else: __pycache__ folders and *.pyc files, Python's bytecode caches.
// Returns an empty array and sets `error` when the folder cannot be read or the archive not written.
QByteArray build_package_archive(const QString &folder, const QString &top_folder, QString *error);
