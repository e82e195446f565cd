#pragma once

#include <QByteArray>
#include <QString>

// The ZIP archive of every file below `folder`, each stored as "<top_folder>/<relative path>".
// Left out: __pycache__ and node_modules folders, data/ at the top, .env files, *.pyc and *.sqlite3 files.
// Returns an empty array and sets `error` when the folder cannot be read or the archive not written.
QByteArray build_package_archive(const QString &folder, const QString &top_folder, QString *error);
