#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

// Builds real ZIP archives for tests, entry by entry, with libzip. Names are stored exactly as given,
// so unsafe names ("../x", "/abs", "C:\\x") can be tested too.
class ZipBuilder {
public:
    enum class Method { Deflate, Store };

    ZipBuilder &add_file(const QString &name, const QByteArray &content, Method method = Method::Deflate);
    ZipBuilder &add_folder(const QString &name);                         // stored with a trailing "/"
    ZipBuilder &add_symlink(const QString &name, const QString &target); // a Unix symbolic-link entry
    ZipBuilder &add_encrypted_file(const QString &name, const QByteArray &content,
                                   const QByteArray &password);

    // For the entry added last: the Unix mode bits stored with it (permissions and set-id bits; the
    // file type follows the entry's kind) and its modification time (the archive keeps local time to
    // two seconds).
    ZipBuilder &with_mode(quint32 mode);
    ZipBuilder &with_time(const QDateTime &modified);
    // For the entry added last: an extended timestamp field (0x5455) with this modification time, to
    // the second, in both headers.
    ZipBuilder &with_extended_time(const QDateTime &modified);

    // The archive's bytes; empty when libzip fails.
    QByteArray build() const;

    // Sets the compression method of every entry in the local and central headers of `archive`
    // (93 is LZMA, which this libzip cannot extract). The archive must hold no other "PK\3\4" or
    // "PK\1\2" bytes than its headers.
    static QByteArray with_compression_method(QByteArray archive, quint16 method);

private:
    struct Entry {
        enum class Kind { File, Folder, Symlink } kind = Kind::File;
        QString name;
        QByteArray content;
        Method method = Method::Deflate;
        QByteArray password;
        quint32 mode = 0; // 0: none stored
        QDateTime modified;
        QDateTime extended_modified;
    };
    QList<Entry> _entries;
};
