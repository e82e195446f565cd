#include "package_archive.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QList>
#include <QTemporaryDir>

#include <zip.h>

namespace {

bool is_left_out(const QString &relative)
{
    const QStringList parts = relative.split(QLatin1Char('/'));
    for (const QString &part : parts) {
        if (part == QLatin1String("__pycache__") || part == QLatin1String("node_modules"))
            return true;
    }
    const QString name = parts.last();
    return parts.first() == QLatin1String("data") || name == QLatin1String(".env") ||
           name.endsWith(QLatin1String(".pyc")) || name.endsWith(QLatin1String(".sqlite3"));
}

} // namespace

QByteArray build_package_archive(const QString &folder, const QString &top_folder, QString *error)
{
    const QDir root(folder);
    if (!root.exists()) {
        *error = QStringLiteral("no such folder: ") + folder;
        return {};
    }
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString relative = root.relativeFilePath(it.next());
        if (!is_left_out(relative))
            files.append(relative);
    }
    files.sort();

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

    QList<QByteArray> contents; // kept alive until zip_close has read them
    contents.reserve(files.size());
    for (const QString &relative : files) {
        QFile file(root.filePath(relative));
        if (!file.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("cannot read %1: %2").arg(file.fileName(), file.errorString());
            zip_discard(archive);
            return {};
        }
        contents.append(file.readAll());
        const QByteArray &bytes = contents.last();
        const QByteArray name = (top_folder + QLatin1Char('/') + relative).toUtf8();
        zip_source_t *source =
            zip_source_buffer(archive, bytes.constData(), static_cast<zip_uint64_t>(bytes.size()), 0);
        if (!source || zip_file_add(archive, name.constData(), source, ZIP_FL_ENC_UTF_8) < 0) {
            *error =
                QStringLiteral("cannot add %1: %2").arg(relative, QString::fromUtf8(zip_strerror(archive)));
            if (source)
                zip_source_free(source);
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
