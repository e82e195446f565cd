#pragma once

#include <QByteArray>
#include <QString>

// Files the program owns and rewrites whole (the registry, a deployment's manifest and environment
// file, an app's metadata) go through this one writer.
class AtomicFile {
public:
    AtomicFile() = delete;

    // Replaces the file at `path` whole with `content`, written in text mode (line breaks become the
    // platform's own, CR LF on Windows). The new text goes to a temporary file beside it that takes the
    // old file's place only once every byte is on disk; any failure (a full disk, a file-size limit, no
    // permission) keeps the old file as it was and throws HalvexError with the system's message and
    // the path.
    static void write(const QString &path, const QByteArray &content);
};
