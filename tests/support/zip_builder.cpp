/*
 * Gathers descriptions of entries first and touches libzip only in build(). The add_ calls append
 * to one list and the with_ calls amend its last entry, so each with_ call must come after the
 * add_ call it belongs to. build() replays the list into a file in a temporary folder and reads
 * the bytes back; it leaves the list as it was, so it can be called again. with_compression_method
 * works on finished bytes instead.
 */
#include "zip_builder.h"

#include <QFile>
#include <QTemporaryDir>

#include <zip.h>

#include <sys/stat.h>

ZipBuilder &ZipBuilder::add_file(const QString &name, const QByteArray &content, Method method)
{
    // The values follow the field order of Entry. Fields left out keep their defaults: mode 0 and
    // invalid times, which build() passes over.
    _entries.append({Entry::Kind::File, name, content, method, {}});
    return *this;
}

ZipBuilder &ZipBuilder::add_folder(const QString &name)
{
    _entries.append({Entry::Kind::Folder, name, {}, Method::Store, {}});
    return *this;
}

ZipBuilder &ZipBuilder::add_symlink(const QString &name, const QString &target)
{
    _entries.append({Entry::Kind::Symlink, name, target.toUtf8(), Method::Store, {}});
    return *this;
}

ZipBuilder &ZipBuilder::add_encrypted_file(const QString &name, const QByteArray &content,
                                           const QByteArray &password)
{
    _entries.append({Entry::Kind::File, name, content, Method::Deflate, password});
    return *this;
}

ZipBuilder &ZipBuilder::with_mode(quint32 mode)
{
    // last() needs a list that is not empty, so an add_ call must come first.
    _entries.last().mode = mode;
    return *this;
}

ZipBuilder &ZipBuilder::with_time(const QDateTime &modified)
{
    _entries.last().modified = modified;
    return *this;
}

ZipBuilder &ZipBuilder::with_extended_time(const QDateTime &modified)
{
    _entries.last().extended_modified = modified;
    return *this;
}

QByteArray ZipBuilder::build() const
{
    QTemporaryDir dir;
    if (!dir.isValid())
        return {};
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("archive.zip")));
    int error = 0;
    zip_t *archive = zip_open(path.constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return {};

    bool ok = true;
    for (const Entry &entry : _entries) {
        const QByteArray name = entry.name.toUtf8();
        zip_int64_t index = -1;
        if (entry.kind == Entry::Kind::Folder) {
            index = zip_dir_add(archive, name.constData(), ZIP_FL_ENC_UTF_8);
        } else {
            // The bytes stay alive in _entries until zip_close has read them.
            zip_source_t *source = zip_source_buffer(archive, entry.content.constData(),
                                                     static_cast<zip_uint64_t>(entry.content.size()), 0);
            // libzip takes over the source only when adding succeeds; after a failure it has to be
            // freed here.
            index = source ? zip_file_add(archive, name.constData(), source, ZIP_FL_ENC_UTF_8) : -1;
            if (index < 0 && source)
                zip_source_free(source);
        }
        if (index < 0) {
            ok = false;
            break;
        }
        const auto at = static_cast<zip_uint64_t>(index);
        if (entry.kind != Entry::Kind::Folder)
            ok = zip_set_file_compression(
                     archive, at, entry.method == Method::Store ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0) == 0;
        // The Unix mode sits in the upper 16 bits: S_IFLNK | 0777 is 0xA1FF, stored as 0xA1FF0000.
        // The file type is what marks the entry as a link; its content is the target path.
        if (ok && entry.kind == Entry::Kind::Symlink)
            ok = zip_file_set_external_attributes(archive, at, 0, ZIP_OPSYS_UNIX,
                                                  static_cast<zip_uint32_t>(S_IFLNK | 0777) << 16) == 0;
        // Comes after the symlink step and replaces its attributes, so the type bits are put in
        // again. A file with mode 0755 gets 0x81ED in the upper half.
        if (ok && entry.mode != 0) {
            const quint32 type = entry.kind == Entry::Kind::Folder    ? S_IFDIR
                                 : entry.kind == Entry::Kind::Symlink ? S_IFLNK
                                                                      : S_IFREG;
            ok = zip_file_set_external_attributes(archive, at, 0, ZIP_OPSYS_UNIX,
                                                  static_cast<zip_uint32_t>(type | entry.mode) << 16) == 0;
        }
        if (ok && entry.modified.isValid())
            ok = zip_file_set_mtime(archive, at, static_cast<time_t>(entry.modified.toSecsSinceEpoch()), 0) ==
                 0;
        if (ok && entry.extended_modified.isValid()) {
            // Keeps the low 32 bits; 0x01020304 seconds are written below as 04 03 02 01 after the
            // flag byte.
            const auto seconds = static_cast<quint32>(entry.extended_modified.toSecsSinceEpoch());
            // Flags (the modification time is present), then the time, little-endian.
            const zip_uint8_t field[5] = {
                1, static_cast<zip_uint8_t>(seconds), static_cast<zip_uint8_t>(seconds >> 8),
                static_cast<zip_uint8_t>(seconds >> 16), static_cast<zip_uint8_t>(seconds >> 24)};
            ok = zip_file_extra_field_set(archive, at, 0x5455, ZIP_EXTRA_FIELD_NEW, field, sizeof field,
                                          ZIP_FL_LOCAL | ZIP_FL_CENTRAL) == 0;
        }
        if (ok && !entry.password.isEmpty())
            ok = zip_file_set_encryption(archive, at, ZIP_EM_AES_256, entry.password.constData()) == 0;
        if (!ok)
            break;
    }
    // After an earlier failure zip_close is skipped. A failed zip_close leaves the archive open,
    // so both cases need zip_discard to free it.
    if (!ok || zip_close(archive) != 0) {
        zip_discard(archive);
        return {};
    }

    QFile file(dir.filePath(QStringLiteral("archive.zip")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QByteArray ZipBuilder::with_compression_method(QByteArray archive, quint16 method)
{
    // Writes the method low byte first (93 becomes 5D 00) over each header found, then searches on
    // from behind the four signature bytes.
    const auto patch = [&](const QByteArray &signature, qsizetype method_offset) {
        for (qsizetype at = archive.indexOf(signature); at >= 0; at = archive.indexOf(signature, at + 4)) {
            archive[at + method_offset] = static_cast<char>(method & 0xff);
            archive[at + method_offset + 1] = static_cast<char>(method >> 8);
        }
    };
    // The central header has one more two-byte version field before the method, hence 10 instead
    // of 8.
    patch(QByteArrayLiteral("PK\x03\x04"), 8);
    patch(QByteArrayLiteral("PK\x01\x02"), 10);
    return archive;
}
