#include "package_archive.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QTemporaryDir>

#include <zip.h>

#include <array>
#include <ctime>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The one rule for what a package leaves out: Python's bytecode caches, which running a demo app in
// place writes beside its sources and which Python makes again whenever they are missing. They are no
// part of any app. Everything else in the folder is packed as it is: node_modules, data folders,
// databases, dot files, empty folders and links.
bool is_left_out(const QString &relative)
{
    const QStringList parts = relative.split(QLatin1Char('/'));
    if (parts.contains(QLatin1String("__pycache__")))
        return true;
    return parts.last().endsWith(QLatin1String(".pyc"));
}

// Unix file types as zip stores them in the upper half of the external attributes.
constexpr zip_uint32_t unix_regular_file = 0100000;
constexpr zip_uint32_t unix_folder = 0040000;
constexpr zip_uint32_t unix_symbolic_link = 0120000;

// The extended timestamp extra field (0x5455, "UT"): the modification time in whole seconds since the
// epoch in UTC, next to the archive's local-time field with its two-second steps.
constexpr zip_uint16_t extended_timestamp = 0x5455;

struct Entry {
    QString relative;
    enum class Kind { File, Folder, Link } kind;
    QByteArray content; // a file's bytes, or a link's text
    zip_uint32_t permissions = 0;
    std::time_t modified = 0; // 0: unknown (a link's own time), libzip then stores the packing time
};

zip_uint32_t permissions_of(const fs::path &path, std::error_code &ec)
{
    const fs::file_status status = fs::symlink_status(path, ec);
    return static_cast<zip_uint32_t>(status.permissions() & fs::perms::mask) & 07777;
}

bool add_entry(zip_t *archive, const QString &top_folder, const Entry &entry, QString *error)
{
    QByteArray name = (top_folder + QLatin1Char('/') + entry.relative).toUtf8();
    zip_int64_t index = -1;
    zip_uint32_t type = unix_regular_file;
    if (entry.kind == Entry::Kind::Folder) {
        name += '/';
        type = unix_folder;
        index = zip_dir_add(archive, name.constData(), ZIP_FL_ENC_UTF_8);
    } else {
        if (entry.kind == Entry::Kind::Link)
            type = unix_symbolic_link;
        // The bytes stay alive in the list of entries until zip_close has read them.
        zip_source_t *source = zip_source_buffer(archive, entry.content.constData(),
                                                 static_cast<zip_uint64_t>(entry.content.size()), 0);
        index = source ? zip_file_add(archive, name.constData(), source, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0 && source)
            zip_source_free(source);
    }
    const auto at = static_cast<zip_uint64_t>(index);
    bool ok = index >= 0 && zip_file_set_external_attributes(archive, at, 0, ZIP_OPSYS_UNIX,
                                                             (type | entry.permissions) << 16) == 0;
    if (ok && entry.modified != 0) {
        ok = zip_file_set_mtime(archive, at, entry.modified, 0) == 0;
        // Flags: the modification time is present; then the time, little-endian.
        const auto seconds = static_cast<quint32>(entry.modified);
        const std::array<zip_uint8_t, 5> field{
            1, static_cast<zip_uint8_t>(seconds), static_cast<zip_uint8_t>(seconds >> 8),
            static_cast<zip_uint8_t>(seconds >> 16), static_cast<zip_uint8_t>(seconds >> 24)};
        ok = ok && zip_file_extra_field_set(archive, at, extended_timestamp, ZIP_EXTRA_FIELD_NEW,
                                            field.data(), field.size(), ZIP_FL_LOCAL | ZIP_FL_CENTRAL) == 0;
    }
    if (!ok)
        *error =
            QStringLiteral("cannot add %1: %2").arg(entry.relative, QString::fromUtf8(zip_strerror(archive)));
    return ok;
}

// Every entry below `root` in path order (a folder before its content), a link as itself.
bool list_entries(const QString &folder, QList<Entry> &entries, QString *error)
{
    const QDir root(folder);
    QStringList relatives;
    // QDir::System lists links whose target is missing; without FollowSymlinks a linked folder is not
    // entered.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString relative = root.relativeFilePath(it.next());
        if (!is_left_out(relative))
            relatives.append(relative);
    }
    relatives.sort();

    for (const QString &relative : relatives) {
        const QFileInfo info(root.filePath(relative));
        const fs::path path = info.filesystemFilePath();
        Entry entry{relative, Entry::Kind::File, {}};
        std::error_code ec;
        entry.permissions = permissions_of(path, ec);
        if (!ec && info.isSymbolicLink()) {
            entry.kind = Entry::Kind::Link;
            entry.content = QString::fromStdU16String(fs::read_symlink(path, ec).u16string()).toUtf8();
        } else if (!ec) {
            entry.kind = info.isDir() ? Entry::Kind::Folder : Entry::Kind::File;
            entry.modified = info.lastModified().toSecsSinceEpoch();
        }
        if (ec) {
            *error = QStringLiteral("cannot read %1: %2")
                         .arg(info.filePath(), QString::fromStdString(ec.message()));
            return false;
        }
        if (entry.kind == Entry::Kind::File) {
            QFile file(info.filePath());
            if (!file.open(QIODevice::ReadOnly)) {
                *error = QStringLiteral("cannot read %1: %2").arg(file.fileName(), file.errorString());
                return false;
            }
            entry.content = file.readAll();
        }
        entries.append(std::move(entry));
    }
    return true;
}

} // namespace

QByteArray build_package_archive(const QString &folder, const QString &top_folder, QString *error)
{
    if (!QFileInfo(folder).isDir()) {
        *error = QStringLiteral("no such folder: ") + folder;
        return {};
    }
    QList<Entry> entries;
    if (!list_entries(folder, entries, error))
        return {};

    QTemporaryDir scratch;
    if (!scratch.isValid()) {
        *error = QStringLiteral("cannot create a temporary folder");
        return {};
    }
    const QString archive_path = scratch.filePath(QStringLiteral("package.zip"));
    int code = 0;
    zip_t *archive = zip_open(QFile::encodeName(archive_path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive) {
        *error = QStringLiteral("cannot create the archive (libzip error %1)").arg(code);
        return {};
    }
    for (const Entry &entry : entries) {
        if (!add_entry(archive, top_folder, entry, error)) {
            zip_discard(archive);
            return {};
        }
    }
    if (zip_close(archive) != 0) {
        *error = QStringLiteral("cannot write the archive: ") + QString::fromUtf8(zip_strerror(archive));
        zip_discard(archive);
        return {};
    }

    QFile result(archive_path);
    if (!result.open(QIODevice::ReadOnly)) {
        *error = result.errorString();
        return {};
    }
    return result.readAll();
}
