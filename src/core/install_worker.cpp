#include "core/install_worker.h"

#include "core/console.h"
#include "core/halvex_error.h"
#include "core/manifest_manager.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QScopeGuard>
#include <QSet>
#include <QTimer>
#include <QUrl>

#include <zip.h>

#include <filesystem>
#include <memory>
#include <vector>

namespace {

const QString install_error_prefix = QStringLiteral("Kurulum Hatası: ");
const QString extract_error_prefix = QStringLiteral("Extract/Move Error: ");
const QString network_error_prefix = QStringLiteral("Ağ Hatası: ");
const QString corrupt_archive_message = QStringLiteral("İndirilen dosya bozuk (ZIP Hatası).");

// Ends the run with `message` as the final text of `finished`.
struct InstallFailure {
    QString message;
};

InstallFailure install_failure(const QString &detail)
{
    return {install_error_prefix + detail};
}

InstallFailure extract_failure(const QString &detail)
{
    return {install_error_prefix + extract_error_prefix + detail};
}

void installer_line(const QString &text)
{
    console_line(QStringLiteral("[Installer] ") + text);
}

// The reason why the product's id cannot name one folder, or an empty text when it can.
QString folder_name_problem(const ProductRecord &product)
{
    const auto it = product.find("id");
    if (it == product.end() || !it->is_string())
        return QStringLiteral("the product id is missing or not a text");
    const QString id = from_utf8(it->get<std::string>());
    if (id.isEmpty())
        return QStringLiteral("the product id is empty");
    if (id == QLatin1String(".") || id == QLatin1String(".."))
        return QStringLiteral("the product id \"%1\" is not a folder name").arg(id);
    if (id.contains(QLatin1Char('/')) || id.contains(QLatin1Char('\\')))
        return QStringLiteral("the product id \"%1\" contains a path separator").arg(id);
    if (id.size() >= 2 && id.at(0).isLetter() && id.at(1) == QLatin1Char(':'))
        return QStringLiteral("the product id \"%1\" starts with a drive").arg(id);
    if (id.contains(QChar(u'\0')))
        return QStringLiteral("the product id contains a null character");
    return {};
}

bool is_damaged_archive(int zip_error_code)
{
    switch (zip_error_code) {
    case ZIP_ER_NOZIP:
    case ZIP_ER_INCONS:
    case ZIP_ER_CRC:
    case ZIP_ER_ZLIB:
    case ZIP_ER_EOF:
    case ZIP_ER_COMPRESSED_DATA:
    // The archive is read from memory with valid entry indexes, so these can only come from offsets
    // or sizes in the archive that point outside it.
    case ZIP_ER_INVAL:
    case ZIP_ER_SEEK:
    case ZIP_ER_READ:
        return true;
    default:
        return false;
    }
}

// Turns a libzip error into the run's failure: a damaged archive, or any other extraction error.
InstallFailure archive_failure(const zip_error_t *error, const QString &entry_name)
{
    if (is_damaged_archive(zip_error_code_zip(error)))
        return {corrupt_archive_message};
    const QString text = QString::fromUtf8(zip_error_strerror(const_cast<zip_error_t *>(error)));
    return extract_failure(entry_name.isEmpty() ? text : entry_name + QStringLiteral(": ") + text);
}

bool is_ignored_top_level_name(const QString &name)
{
    return name == QLatin1String("__MACOSX") || name == QLatin1String(".DS_Store") ||
           name == QLatin1String("Thumbs.db") || name.startsWith(QLatin1Char('.'));
}

std::filesystem::path fs_path(const QString &path)
{
    return QFileInfo(path).filesystemFilePath();
}

struct ZipArchiveCloser {
    void operator()(zip_t *archive) const { zip_discard(archive); }
};
struct ZipFileCloser {
    void operator()(zip_file_t *file) const { zip_fclose(file); }
};

} // namespace

InstallWorker::InstallWorker(ProductRecord product_data, QObject *parent)
    : QThread(parent), data(std::move(product_data))
{
}

void InstallWorker::cancel()
{
    _cancelled.store(true);
    // Ends every event loop of the worker thread, which is where the download waits.
    quit();
}

QString InstallWorker::relative_entry_path(const QString &entry_name)
{
    QString name = entry_name;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (name.size() >= 2 && name.at(0).isLetter() && name.at(1) == QLatin1Char(':'))
        name.remove(0, 2);
    QStringList parts;
    for (const QString &part : name.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part != QLatin1String(".") && part != QLatin1String(".."))
            parts.append(part);
    }
    return parts.join(QLatin1Char('/'));
}

void InstallWorker::run()
{
    bool success = false;
    QString message;
    try {
        const QString url_text = record_text(data, "download_url");
        if (url_text.isEmpty())
            throw InstallFailure{QStringLiteral("İndirme bağlantısı bulunamadı (API Error).")};
        const QString id_problem = folder_name_problem(data);
        if (!id_problem.isEmpty())
            throw install_failure(id_problem);
        const QUrl url(url_text);
        const QString scheme = url.scheme().toLower();
        if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
            url.host().isEmpty())
            throw install_failure(
                QStringLiteral("unsupported download address (only http and https are accepted)"));
        const QString id = record_text(data, "id");

        emit status(QStringLiteral("İndirme başlatılıyor..."));
        emit progress(0);

        const QDir temp_dir(QDir::tempPath());
        temp_file = temp_dir.filePath(QStringLiteral("halvex_install_") + id + QStringLiteral(".zip"));

        emit status(QStringLiteral("Paket indiriliyor..."));
        _download(url);

        emit status(QStringLiteral("Dosyalar çıkartılıyor..."));
        emit progress(90);

        const QString target = QDir(ManifestManager::get_systems_root()).filePath(id);
        const QString staging = temp_dir.filePath(QStringLiteral("staging_") + id);
        _extract_and_move(staging, target);
        _write_metadata(target);

        emit status(QStringLiteral("Temizleniyor..."));
        emit progress(95);
        QFile::remove(temp_file);

        emit status(QStringLiteral("Tamamlandı"));
        emit progress(100);
        success = true;
        message = record_text(data, "name", id) + QStringLiteral(" başarıyla kuruldu.");
    } catch (const InstallFailure &failure) {
        message = failure.message;
    } catch (const HalvexError &error) {
        message = install_error_prefix + error.message();
    } catch (const std::exception &error) {
        message = install_error_prefix + QString::fromUtf8(error.what());
    } catch (...) {
        message = install_error_prefix + QStringLiteral("unexpected failure");
    }
    emit finished(success, message);
}

void InstallWorker::_download(const QUrl &url)
{
    // A file of that name may be left from an earlier run (or planted): remove it and create a new one,
    // so the download never writes through an existing file or link.
    QFile::remove(temp_file);
    QFile file(temp_file);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw install_failure(QStringLiteral("cannot create %1: %2")
                                  .arg(QDir::toNativeSeparators(temp_file), file.errorString()));

    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.get(QNetworkRequest(url));
    QEventLoop loop;
    QTimer stall_timer;
    stall_timer.setSingleShot(true);
    stall_timer.setInterval(_stall_timeout_ms);

    qint64 received = 0;
    qint64 total = 0;
    int last_progress = -1;
    bool stalled = false;
    QString write_error;

    // Progress of the download: block 0 when the answer's headers arrive, then after each block.
    const auto report = [&] {
        if (total <= 0)
            return;
        const int value = static_cast<int>(std::min<qint64>(90, received * 100 / total));
        if (value != last_progress) {
            last_progress = value;
            emit progress(value);
        }
    };

    QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, [&] {
        stall_timer.start();
        total = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        report();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        stall_timer.start();
        const QByteArray chunk = reply->readAll();
        if (file.write(chunk) != chunk.size()) {
            write_error = file.errorString();
            reply->abort();
            return;
        }
        received += chunk.size();
        report();
    });
    QObject::connect(&stall_timer, &QTimer::timeout, &loop, [&] {
        stalled = true;
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);

    stall_timer.start();
    if (!_cancelled.load() && !reply->isFinished())
        loop.exec();
    if (!reply->isFinished())
        reply->abort();
    if (reply->bytesAvailable() > 0 && write_error.isEmpty()) {
        const QByteArray rest = reply->readAll();
        if (file.write(rest) != rest.size())
            write_error = file.errorString();
        received += rest.size();
    }
    const QNetworkReply::NetworkError error = reply->error();
    const QString error_text = reply->errorString();
    delete reply;
    if (!file.flush() && write_error.isEmpty())
        write_error = file.errorString();
    file.close();

    if (_cancelled.load())
        throw InstallFailure{network_error_prefix + QStringLiteral("the download was cancelled")};
    if (stalled)
        throw InstallFailure{network_error_prefix +
                             QStringLiteral("no data received for %1 s").arg(_stall_timeout_ms / 1000.0)};
    if (!write_error.isEmpty())
        throw install_failure(
            QStringLiteral("cannot write %1: %2").arg(QDir::toNativeSeparators(temp_file), write_error));
    if (error != QNetworkReply::NoError)
        throw InstallFailure{network_error_prefix + error_text};
}

void InstallWorker::_extract_and_move(const QString &staging, const QString &target)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::remove_all(fs_path(staging), ec);
    if (ec)
        throw install_failure(
            QStringLiteral("cannot remove %1: %2")
                .arg(QDir::toNativeSeparators(staging), QString::fromStdString(ec.message())));
    if (!fs::create_directory(fs_path(staging), ec))
        throw install_failure(
            QStringLiteral("cannot create %1: %2")
                .arg(QDir::toNativeSeparators(staging),
                     ec ? QString::fromStdString(ec.message()) : QStringLiteral("it exists")));

    // The staging folder goes in every case; after a move of the whole folder it is already gone.
    const auto remove_staging = qScopeGuard([&] {
        std::error_code ignored;
        fs::remove_all(fs_path(staging), ignored);
    });

    _extract(staging);

    QString source = staging;
    const QFileInfoList top =
        QDir(staging).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    QFileInfoList kept;
    for (const QFileInfo &entry : top) {
        if (!is_ignored_top_level_name(entry.fileName()))
            kept.append(entry);
    }
    if (kept.size() == 1 && kept.first().isDir() && !kept.first().isSymLink()) {
        emit status(QStringLiteral("Paket yapısı optimize ediliyor..."));
        source = kept.first().absoluteFilePath();
    }

    if (_cancelled.load())
        throw extract_failure(QStringLiteral("the installation was cancelled"));

    // The installed app of the same id is replaced only now that its successor is complete.
    const fs::path target_path = fs_path(target);
    if (fs::exists(fs::symlink_status(target_path, ec))) {
        fs::remove_all(target_path, ec);
        if (ec)
            throw install_failure(
                QStringLiteral("cannot remove %1: %2")
                    .arg(QDir::toNativeSeparators(target), QString::fromStdString(ec.message())));
    }

    const fs::path source_path = fs_path(source);
    fs::rename(source_path, target_path, ec);
    if (ec) {
        // Another volume: copy, then delete the source.
        std::error_code copy_error;
        fs::copy(source_path, target_path, fs::copy_options::recursive | fs::copy_options::copy_symlinks,
                 copy_error);
        if (copy_error) {
            std::error_code ignored;
            fs::remove_all(target_path, ignored);
            throw extract_failure(QStringLiteral("cannot move %1 to %2: %3")
                                      .arg(QDir::toNativeSeparators(source), QDir::toNativeSeparators(target),
                                           QString::fromStdString(copy_error.message())));
        }
        fs::remove_all(source_path, ec);
    }
}

void InstallWorker::_extract(const QString &staging)
{
    QFile archive_file(temp_file);
    if (!archive_file.open(QIODevice::ReadOnly))
        throw extract_failure(QStringLiteral("cannot open %1: %2")
                                  .arg(QDir::toNativeSeparators(temp_file), archive_file.errorString()));
    const qint64 archive_size = archive_file.size();
    if (archive_size == 0)
        throw InstallFailure{corrupt_archive_message};
    uchar *mapped = archive_file.map(0, archive_size);
    if (!mapped)
        throw extract_failure(QStringLiteral("cannot read %1: %2")
                                  .arg(QDir::toNativeSeparators(temp_file), archive_file.errorString()));

    zip_error_t error;
    zip_error_init(&error);
    const auto clear_error = qScopeGuard([&] { zip_error_fini(&error); });
    zip_source_t *source =
        zip_source_buffer_create(mapped, static_cast<zip_uint64_t>(archive_size), 0, &error);
    if (!source)
        throw archive_failure(&error, {});
    std::unique_ptr<zip_t, ZipArchiveCloser> archive(zip_open_from_source(source, ZIP_RDONLY, &error));
    if (!archive) {
        zip_source_free(source);
        throw archive_failure(&error, {});
    }

    const QDir staging_dir(staging);
    QSet<QString> made_folders;
    const auto make_folder = [&](const QString &relative) {
        if (relative.isEmpty() || made_folders.contains(relative))
            return;
        if (!staging_dir.mkpath(relative))
            throw extract_failure(QStringLiteral("cannot create folder %1").arg(relative));
        made_folders.insert(relative);
    };

    std::vector<char> buffer(256 * 1024);
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t index = 0; index < count; ++index) {
        if (_cancelled.load())
            throw extract_failure(QStringLiteral("the installation was cancelled"));

        const auto entry = static_cast<zip_uint64_t>(index);
        const char *raw_name = zip_get_name(archive.get(), entry, 0);
        if (!raw_name)
            throw archive_failure(zip_get_error(archive.get()), {});
        const QString name = QString::fromUtf8(raw_name);
        const QString relative = relative_entry_path(name);
        if (relative.isEmpty())
            continue;
        if (name.endsWith(QLatin1Char('/')) || name.endsWith(QLatin1Char('\\'))) {
            make_folder(relative);
            continue;
        }
        const qsizetype slash = relative.lastIndexOf(QLatin1Char('/'));
        if (slash > 0)
            make_folder(relative.left(slash));

        // Every entry, a symbolic link's too, is written as a plain file with the entry's bytes.
        std::unique_ptr<zip_file_t, ZipFileCloser> input(zip_fopen_index(archive.get(), entry, 0));
        if (!input)
            throw archive_failure(zip_get_error(archive.get()), name);
        const QString output_path = staging_dir.filePath(relative);
        QFile output(output_path);
        if (!output.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
            throw extract_failure(QStringLiteral("cannot write %1: %2").arg(relative, output.errorString()));
        for (;;) {
            const zip_int64_t read = zip_fread(input.get(), buffer.data(), buffer.size());
            if (read < 0) {
                output.close();
                output.remove();
                throw archive_failure(zip_file_get_error(input.get()), name);
            }
            if (read == 0)
                break;
            if (output.write(buffer.data(), read) != read) {
                const QString detail = output.errorString();
                output.close();
                output.remove();
                throw extract_failure(QStringLiteral("cannot write %1: %2").arg(relative, detail));
            }
            if (_cancelled.load()) {
                output.close();
                output.remove();
                throw extract_failure(QStringLiteral("the installation was cancelled"));
            }
        }
    }
}

void InstallWorker::_write_metadata(const QString &target)
{
    const QString path = QDir(target).filePath(QStringLiteral("halvex.json"));
    try {
        const std::string text = data.dump(4, ' ', false);
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
            throw std::runtime_error(file.errorString().toStdString());
        file.write(text.data(), static_cast<qint64>(text.size()));
        if (!file.commit())
            throw std::runtime_error(file.errorString().toStdString());
        installer_line(QStringLiteral("Metadata saved to ") + QDir::toNativeSeparators(path));
    } catch (const std::exception &error) {
        installer_line(QStringLiteral("Metadata write error: ") + QString::fromUtf8(error.what()));
    }
}
