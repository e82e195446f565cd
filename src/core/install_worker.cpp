#include "core/install_worker.h"

#include "core/atomic_file.h"
#include "core/console.h"
#include "core/file_tree.h"
#include "core/halvex_error.h"
#include "core/systems_root.h"
#include "core/zip_library.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QScopeGuard>
#include <QSet>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace {

const QString install_error_prefix = QStringLiteral("Kurulum Hatası: ");
const QString extract_error_prefix = QStringLiteral("Extract/Move Error: ");
const QString network_error_prefix = QStringLiteral("Ağ Hatası: ");
const QString corrupt_archive_message = QStringLiteral("İndirilen dosya bozuk (ZIP Hatası).");

#ifdef Q_OS_WIN
// A symbolic link needs the "create symbolic links" right (or developer mode) there.
constexpr InstallWorker::LinkRestore default_link_restore = InstallWorker::LinkRestore::AsCopies;
#else
constexpr InstallWorker::LinkRestore default_link_restore = InstallWorker::LinkRestore::AsLinks;
#endif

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
    const QString problem = SystemsRoot::folder_name_problem(from_utf8(it->get<std::string>()));
    return problem.isEmpty() ? problem : QStringLiteral("the product id: ") + problem;
}

// libzip's functions: the archive is opened through ZipLibrary::get() before any other use.
const ZipLibrary &libzip()
{
    return *ZipLibrary::get();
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
    if (is_damaged_archive(libzip().error_code_zip(error)))
        return {corrupt_archive_message};
    const QString text = QString::fromUtf8(libzip().error_strerror(const_cast<zip_error_t *>(error)));
    return extract_failure(entry_name.isEmpty() ? text : entry_name + QStringLiteral(": ") + text);
}

bool is_ignored_top_level_name(const QString &name)
{
    return name == QLatin1String("__MACOSX") || name == QLatin1String(".DS_Store") ||
           name == QLatin1String("Thumbs.db") || name.startsWith(QLatin1Char('.'));
}

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

struct ZipArchiveCloser {
    void operator()(zip_t *archive) const { libzip().discard(archive); }
};
struct ZipFileCloser {
    void operator()(zip_file_t *file) const { libzip().fclose(file); }
};

// What the archive stores about an entry besides its bytes, restored as unzip does: the permission
// bits written on Unix (never the set-id and sticky bits) and the modification time.
struct EntryAttributes {
    std::optional<std::filesystem::perms> permissions;
    std::optional<std::time_t> modified;
};

constexpr zip_uint32_t UNIX_TYPE_MASK = 0170000;
constexpr zip_uint32_t UNIX_REGULAR_FILE = 0100000;
constexpr zip_uint32_t UNIX_FOLDER = 0040000;

EntryAttributes entry_attributes(zip_t *archive, zip_uint64_t index, bool folder)
{
    EntryAttributes attributes;
    zip_uint8_t system = 0;
    zip_uint32_t external = 0;
    if (libzip().file_get_external_attributes(archive, index, 0, &system, &external) == 0 &&
        system == ZIP_OPSYS_UNIX) {
        const zip_uint32_t mode = external >> 16;
        const zip_uint32_t type = mode & UNIX_TYPE_MASK;
        // A folder stays open to its owner, so that the installation and a later removal can reach
        // everything inside it.
        if (folder && (type == UNIX_FOLDER || type == 0) && mode != 0)
            attributes.permissions = std::filesystem::perms((mode & 0777) | 0700);
        else if (!folder && (type == UNIX_REGULAR_FILE || type == 0) && mode != 0)
            attributes.permissions = std::filesystem::perms(mode & 0777);
    }
    // The extended timestamp (0x5455), where the packer wrote one: whole seconds in UTC. Otherwise the
    // header's time, local time in two-second steps.
    zip_uint16_t length = 0;
    const zip_uint8_t *field =
        libzip().file_extra_field_get_by_id(archive, index, 0x5455, 0, &length, ZIP_FL_CENTRAL);
    if (field && length >= 5 && (field[0] & 1)) {
        const auto seconds =
            static_cast<std::int32_t>(zip_uint32_t(field[1]) | zip_uint32_t(field[2]) << 8 |
                                      zip_uint32_t(field[3]) << 16 | zip_uint32_t(field[4]) << 24);
        attributes.modified = static_cast<std::time_t>(seconds);
        return attributes;
    }
    zip_stat_t stat;
    libzip().stat_init(&stat);
    if (libzip().stat_index(archive, index, 0, &stat) == 0 && (stat.valid & ZIP_STAT_MTIME))
        attributes.modified = stat.mtime;
    return attributes;
}

// Failures are ignored: the entry's content is what matters, as with unzip.
void restore_attributes(const QString &path, const EntryAttributes &attributes)
{
    namespace fs = std::filesystem;
    const fs::path entry = QFileInfo(path).filesystemFilePath();
    std::error_code ignored;
    if (attributes.modified) {
        const auto since_epoch = std::chrono::system_clock::from_time_t(*attributes.modified);
        fs::last_write_time(entry, std::chrono::file_clock::from_sys(since_epoch), ignored);
    }
    if (attributes.permissions)
        fs::permissions(entry, *attributes.permissions, fs::perm_options::replace, ignored);
}

constexpr zip_uint32_t UNIX_SYMBOLIC_LINK = 0120000;

// A symbolic link as zip -y and Info-ZIP store it: Unix mode S_IFLNK, the link's text as the content.
bool is_link_entry(zip_t *archive, zip_uint64_t index)
{
    zip_uint8_t system = 0;
    zip_uint32_t external = 0;
    return libzip().file_get_external_attributes(archive, index, 0, &system, &external) == 0 &&
           system == ZIP_OPSYS_UNIX && ((external >> 16) & UNIX_TYPE_MASK) == UNIX_SYMBOLIC_LINK;
}

// Longer link texts than any system takes are refused.
constexpr qsizetype max_link_text = 4095;
// As many links as one path may pass through before the system gives up on it (Linux: 40).
constexpr int max_link_hops = 40;

bool is_absolute_link_text(const QString &text)
{
    return text.startsWith(QLatin1Char('/')) || text.startsWith(QLatin1Char('\\')) ||
           (text.size() >= 2 && text.at(0).isLetter() && text.at(1) == QLatin1Char(':'));
}

// Follows a link's text from `folder` (the link's own folder, as components below the app folder) the
// way the system will: ".." against the folder reached so far, and a component that is one of the
// archive's links (`links`: their paths below the app folder and texts) replaced by where that link
// leads, chains included. Both slashes and backslashes separate. `resolved` is where the text leads; the
// return value is why it cannot be restored, or empty. Lexical only: nothing on disk is looked at.
QString follow_link_text(const QStringList &folder, const QString &text, const QHash<QString, QString> &links,
                         int &hops, QStringList &resolved)
{
    if (text.isEmpty())
        return QStringLiteral("the link is empty");
    if (text.contains(QChar(u'\0')))
        return QStringLiteral("the link's text holds a null character");
    if (is_absolute_link_text(text))
        return QStringLiteral("the link points to an absolute path (%1)").arg(text);
    QStringList parts = folder;
    const QStringList steps = QString(text)
                                  .replace(QLatin1Char('\\'), QLatin1Char('/'))
                                  .split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &step : steps) {
        if (step == QLatin1String("."))
            continue;
        if (step == QLatin1String("..")) {
            if (parts.isEmpty())
                return QStringLiteral("the link leads out of the app folder (%1)").arg(text);
            parts.removeLast();
            continue;
        }
        parts.append(step);
        const auto link = links.constFind(parts.join(QLatin1Char('/')));
        if (link == links.constEnd())
            continue;
        if (++hops > max_link_hops)
            return QStringLiteral("the link leads into a loop of links (%1)").arg(text);
        const QString through = parts.join(QLatin1Char('/'));
        parts.removeLast();
        QStringList reached;
        const QString problem = follow_link_text(parts, *link, links, hops, reached);
        if (!problem.isEmpty())
            return through + QStringLiteral(" -> ") + *link + QStringLiteral(": ") + problem;
        parts = reached;
    }
    resolved = parts;
    return {};
}

} // namespace

struct InstallWorker::DownloadOutcome {
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString error_text;
    bool stalled = false;
    QString write_error;
};

// The archive open for reading, mapped from the downloaded file.
struct InstallWorker::OpenArchive {
    std::unique_ptr<QFile> file;
    std::unique_ptr<zip_t, ZipArchiveCloser> zip;
};

// What the first pass over the archive leaves for later: the links, made once every file and folder
// is in place, and the folders' modes and times, restored once nothing more is written into them.
struct InstallWorker::Extraction {
    struct Link {
        QString relative; // below the staging folder
        QString entry;    // the entry's name in the archive, for messages
        QString text;
    };
    std::vector<Link> links;
    QList<std::pair<QString, EntryAttributes>> folders;
};

InstallWorker::InstallWorker(ProductRecord product_data, QObject *parent)
    : QThread(parent), data(std::move(product_data)), _link_restore(default_link_restore)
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
        const QUrl url = _checked_download_url();
        const QString id = record_text(data, "id");

        emit status(QStringLiteral("İndirme başlatılıyor..."));
        emit progress(0);

        const QDir temp_dir(QDir::tempPath());
        temp_file = temp_dir.filePath(QStringLiteral("halvex_install_") + id + QStringLiteral(".zip"));

        emit status(QStringLiteral("Paket indiriliyor..."));
        _download(url);

        emit status(QStringLiteral("Dosyalar çıkartılıyor..."));
        emit progress(90);

        const QString target = QDir(SystemsRoot::path()).filePath(id);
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

QUrl InstallWorker::_checked_download_url() const
{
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
    return url;
}

void InstallWorker::_download(const QUrl &url)
{
    // A file of that name may be left from an earlier run (or planted): remove it and create a new one,
    // so the download never writes through an existing file or link.
    QFile::remove(temp_file);
    QFile file(temp_file);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw install_failure(
            QStringLiteral("cannot create %1: %2").arg(native(temp_file), file.errorString()));

    const DownloadOutcome outcome = _receive(url, file);
    QString write_error = outcome.write_error;
    if (!file.flush() && write_error.isEmpty())
        write_error = file.errorString();
    file.close();

    if (_cancelled.load())
        throw InstallFailure{network_error_prefix + QStringLiteral("the download was cancelled")};
    if (outcome.stalled)
        throw InstallFailure{network_error_prefix +
                             QStringLiteral("no data received for %1 s").arg(_stall_timeout_ms / 1000.0)};
    if (!write_error.isEmpty())
        throw install_failure(QStringLiteral("cannot write %1: %2").arg(native(temp_file), write_error));
    if (outcome.error != QNetworkReply::NoError)
        throw InstallFailure{network_error_prefix + outcome.error_text};
}

InstallWorker::DownloadOutcome InstallWorker::_receive(const QUrl &url, QFile &file)
{
    QNetworkAccessManager manager;
    std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(url)));
    QEventLoop loop;
    QTimer stall_timer;
    stall_timer.setSingleShot(true);
    stall_timer.setInterval(_stall_timeout_ms);

    DownloadOutcome outcome;
    qint64 received = 0;
    qint64 total = 0;
    int last_progress = -1;
    const auto store = [&](const QByteArray &chunk) {
        if (!outcome.write_error.isEmpty())
            return;
        if (file.write(chunk) != chunk.size())
            outcome.write_error = file.errorString();
        received += chunk.size();
    };
    // Progress of the download: block 0 when the answer's headers arrive, then after each block.
    const auto report = [&] {
        const int value = total > 0 ? static_cast<int>(std::min<qint64>(90, received * 100 / total)) : -1;
        if (value >= 0 && value != last_progress) {
            last_progress = value;
            emit progress(value);
        }
    };

    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &loop, [&] {
        stall_timer.start();
        total = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        report();
    });
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, [&] {
        stall_timer.start();
        store(reply->readAll());
        if (!outcome.write_error.isEmpty())
            reply->abort();
        else
            report();
    });
    QObject::connect(&stall_timer, &QTimer::timeout, &loop, [&] {
        outcome.stalled = true;
        reply->abort();
    });
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);

    stall_timer.start();
    if (!_cancelled.load() && !reply->isFinished())
        loop.exec();
    if (!reply->isFinished())
        reply->abort();
    if (reply->bytesAvailable() > 0)
        store(reply->readAll());
    outcome.error = reply->error();
    outcome.error_text = reply->errorString();
    return outcome;
}

void InstallWorker::_extract_and_move(const QString &staging, const QString &target)
{
    _prepare_staging(staging);
    // The staging folder goes in every case; after a move of the whole folder it is already gone.
    const auto remove_staging =
        qScopeGuard([&] { FileTree::remove_tree(staging, FileTree::Removal::IgnoreErrors); });

    Extraction extraction = _extract(staging);
    const QString source = _package_root(staging, extraction);
    _restore_links(staging, source, extraction);
    // Deepest first, so that setting a folder's time is the last change inside its parent.
    std::sort(extraction.folders.begin(), extraction.folders.end(),
              [](const auto &a, const auto &b) { return a.first.count(u'/') > b.first.count(u'/'); });
    const QDir staging_dir(staging);
    for (const auto &[relative, attributes] : extraction.folders)
        restore_attributes(staging_dir.filePath(relative), attributes);

    if (_cancelled.load())
        throw extract_failure(QStringLiteral("the installation was cancelled"));
    _replace_app(source, target);
}

void InstallWorker::_prepare_staging(const QString &staging)
{
    if (const FileTreeError error = FileTree::remove_tree(staging, FileTree::Removal::StopAtFirstError))
        throw install_failure(QStringLiteral("cannot remove %1: %2").arg(native(staging), error.message()));
    std::error_code ec;
    if (!std::filesystem::create_directory(QFileInfo(staging).filesystemFilePath(), ec))
        throw install_failure(QStringLiteral("cannot create %1: %2")
                                  .arg(native(staging), ec ? QString::fromStdString(ec.message())
                                                           : QStringLiteral("it exists")));
}

QString InstallWorker::_package_root(const QString &staging, const Extraction &extraction)
{
    const QFileInfoList top =
        QDir(staging).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    QFileInfoList kept;
    for (const QFileInfo &entry : top) {
        if (!is_ignored_top_level_name(entry.fileName()))
            kept.append(entry);
    }
    // A link at the top counts as a name of its own: not a folder, so nothing is flattened.
    const bool top_level_link =
        std::any_of(extraction.links.begin(), extraction.links.end(), [](const Extraction::Link &link) {
            return !link.relative.contains(QLatin1Char('/')) && !is_ignored_top_level_name(link.relative);
        });
    if (!top_level_link && kept.size() == 1 && kept.first().isDir() && !kept.first().isSymLink()) {
        emit status(QStringLiteral("Paket yapısı optimize ediliyor..."));
        return kept.first().absoluteFilePath();
    }
    return staging;
}

void InstallWorker::_replace_app(const QString &source, const QString &target)
{
    // The installed app of the same id is replaced only now that its successor is complete.
    if (const FileTreeError error = FileTree::remove_tree(target, FileTree::Removal::StopAtFirstError))
        throw install_failure(QStringLiteral("cannot remove %1: %2").arg(native(target), error.message()));
    if (QDir().rename(source, target))
        return;
    // Another volume: copy, then delete the source.
    if (const FileTreeError error = FileTree::copy_tree(source, target)) {
        FileTree::remove_tree(target, FileTree::Removal::IgnoreErrors);
        throw extract_failure(
            QStringLiteral("cannot move %1 to %2: %3").arg(native(source), native(target), error.message()));
    }
    FileTree::remove_tree(source, FileTree::Removal::IgnoreErrors);
}

InstallWorker::Extraction InstallWorker::_extract(const QString &staging)
{
    const OpenArchive archive = _open_archive();
    const QDir staging_dir(staging);
    QSet<QString> made_folders;
    const auto make_folder = [&](const QString &relative) {
        if (relative.isEmpty() || made_folders.contains(relative))
            return;
        if (!staging_dir.mkpath(relative))
            throw extract_failure(QStringLiteral("cannot create folder %1").arg(relative));
        made_folders.insert(relative);
    };
    const auto make_parent = [&](const QString &relative) {
        const qsizetype slash = relative.lastIndexOf(QLatin1Char('/'));
        if (slash > 0)
            make_folder(relative.left(slash));
    };

    Extraction extraction;
    std::vector<char> buffer(256 * 1024);
    const zip_int64_t count = libzip().get_num_entries(archive.zip.get(), 0);
    for (zip_int64_t index = 0; index < count; ++index) {
        if (_cancelled.load())
            throw extract_failure(QStringLiteral("the installation was cancelled"));
        const auto entry = static_cast<zip_uint64_t>(index);
        const char *raw_name = libzip().get_name(archive.zip.get(), entry, 0);
        if (!raw_name)
            throw archive_failure(libzip().get_error(archive.zip.get()), {});
        const QString name = QString::fromUtf8(raw_name);
        const QString relative = relative_entry_path(name);
        if (relative.isEmpty())
            continue;
        if (name.endsWith(QLatin1Char('/')) || name.endsWith(QLatin1Char('\\'))) {
            make_folder(relative);
            extraction.folders.append({relative, entry_attributes(archive.zip.get(), entry, true)});
            continue;
        }
        // Its folder is made now, with the others, while the staging folder holds no link at all.
        make_parent(relative);
        if (is_link_entry(archive.zip.get(), entry)) {
            extraction.links.push_back({relative, name, _read_link_text(archive.zip.get(), entry, name)});
            continue;
        }
        const QString output_path = staging_dir.filePath(relative);
        _extract_file(archive.zip.get(), entry, relative, output_path, buffer);
        restore_attributes(output_path, entry_attributes(archive.zip.get(), entry, false));
    }
    return extraction;
}

QString InstallWorker::_read_link_text(zip_t *archive, std::uint64_t entry, const QString &name)
{
    std::unique_ptr<zip_file_t, ZipFileCloser> input(libzip().fopen_index(archive, entry, 0));
    if (!input)
        throw archive_failure(libzip().get_error(archive), name);
    QByteArray text(max_link_text + 1, Qt::Uninitialized);
    qsizetype size = 0;
    for (;;) {
        const zip_int64_t read =
            libzip().fread(input.get(), text.data() + size, static_cast<zip_uint64_t>(text.size() - size));
        if (read < 0)
            throw archive_failure(libzip().file_get_error(input.get()), name);
        if (read == 0)
            break;
        size += read;
        if (size == text.size())
            throw extract_failure(name + QStringLiteral(": the link's text is too long"));
    }
    text.truncate(size);
    return QString::fromUtf8(text);
}

void InstallWorker::_restore_links(const QString &staging, const QString &source,
                                   const Extraction &extraction)
{
    namespace fs = std::filesystem;
    // Links outside the app folder (beside a flattened top folder) stay behind with the staging folder.
    const QString prefix =
        source == staging ? QString() : QDir(staging).relativeFilePath(source) + QLatin1Char('/');
    QHash<QString, QString> texts; // below the app folder
    std::vector<const Extraction::Link *> links;
    for (const Extraction::Link &link : extraction.links) {
        if (link.relative.startsWith(prefix)) {
            texts.insert(link.relative.mid(prefix.size()), link.text);
            links.push_back(&link);
        }
    }

    // Every link is checked before the first one is made.
    struct Checked {
        const Extraction::Link *link;
        QString resolved; // below the app folder
    };
    std::vector<Checked> checked;
    for (const Extraction::Link *link : links) {
        QStringList folder = link->relative.mid(prefix.size()).split(QLatin1Char('/'));
        folder.removeLast();
        int hops = 0;
        QStringList resolved;
        const QString problem = follow_link_text(folder, link->text, texts, hops, resolved);
        if (!problem.isEmpty())
            throw extract_failure(link->entry + QStringLiteral(": ") + problem);
        checked.push_back({link, resolved.join(QLatin1Char('/'))});
    }

    const QDir app(source);
    if (_link_restore == LinkRestore::AsLinks) {
        for (const Checked &item : checked) {
            const fs::path path =
                QFileInfo(app.filePath(item.link->relative.mid(prefix.size()))).filesystemFilePath();
            std::error_code ec;
            // Never replaces what is there, and never follows a link that is: the name must be free.
            fs::create_symlink(fs::path(item.link->text.toStdU16String()), path, ec);
            if (ec == std::errc::file_exists)
                throw extract_failure(item.link->entry +
                                      QStringLiteral(": another entry of the archive has the link's name"));
            if (ec)
                throw extract_failure(item.link->entry + QStringLiteral(": cannot create the link: ") +
                                      QString::fromStdString(ec.message()));
        }
        return;
    }

    // As copies: a link is copied once no link still to be copied lies at or below what it points to, so
    // that a copied folder holds copies of its own links too. A link inside what it points to (a link
    // to its own folder) would copy itself, and is left out first.
    const auto inside = [](const QString &path, const QString &folder) {
        return folder.isEmpty() || path == folder || path.startsWith(folder + QLatin1Char('/'));
    };
    std::vector<Checked> pending;
    for (const Checked &item : checked) {
        if (inside(item.link->relative.mid(prefix.size()), item.resolved))
            installer_line(item.link->entry +
                           QStringLiteral(": left out, the link points to its own folder"));
        else
            pending.push_back(item);
    }
    while (!pending.empty()) {
        const auto ready = std::find_if(pending.begin(), pending.end(), [&](const Checked &item) {
            return std::none_of(pending.begin(), pending.end(), [&](const Checked &other) {
                return &other != &item && inside(other.link->relative.mid(prefix.size()), item.resolved);
            });
        });
        if (ready == pending.end()) {
            for (const Checked &item : pending)
                installer_line(item.link->entry +
                               QStringLiteral(": left out, the link and another one point into each other"));
            return;
        }
        const QString from = app.filePath(ready->resolved);
        const QString to = app.filePath(ready->link->relative.mid(prefix.size()));
        const QFileInfo target(from);
        if (FileTree::entry_exists(to))
            throw extract_failure(ready->link->entry +
                                  QStringLiteral(": another entry of the archive has the link's name"));
        if (!target.exists()) {
            installer_line(ready->link->entry + QStringLiteral(": left out, the link's target is missing"));
        } else if (target.isDir()) {
            if (const FileTreeError error = FileTree::copy_tree(from, to))
                throw extract_failure(ready->link->entry + QStringLiteral(": ") + error.message());
        } else if (!QFile::copy(from, to)) {
            throw extract_failure(ready->link->entry + QStringLiteral(": cannot copy ") + native(from));
        }
        pending.erase(ready);
    }
}

InstallWorker::OpenArchive InstallWorker::_open_archive() const
{
    QString library_problem;
    if (!ZipLibrary::get(&library_problem))
        throw extract_failure(library_problem);
    OpenArchive archive{std::make_unique<QFile>(temp_file), nullptr};
    if (!archive.file->open(QIODevice::ReadOnly))
        throw extract_failure(
            QStringLiteral("cannot open %1: %2").arg(native(temp_file), archive.file->errorString()));
    const qint64 archive_size = archive.file->size();
    if (archive_size == 0)
        throw InstallFailure{corrupt_archive_message};
    uchar *mapped = archive.file->map(0, archive_size);
    if (!mapped)
        throw extract_failure(
            QStringLiteral("cannot read %1: %2").arg(native(temp_file), archive.file->errorString()));

    zip_error_t error;
    libzip().error_init(&error);
    const auto clear_error = qScopeGuard([&] { libzip().error_fini(&error); });
    zip_source_t *source =
        libzip().source_buffer_create(mapped, static_cast<zip_uint64_t>(archive_size), 0, &error);
    if (!source)
        throw archive_failure(&error, {});
    archive.zip.reset(libzip().open_from_source(source, ZIP_RDONLY, &error));
    if (!archive.zip) {
        libzip().source_free(source);
        throw archive_failure(&error, {});
    }
    return archive;
}

void InstallWorker::_extract_file(zip_t *archive, std::uint64_t entry, const QString &relative,
                                  const QString &output_path, std::vector<char> &buffer)
{
    // A new plain file in a staging folder that holds no link yet.
    const QString name = QString::fromUtf8(libzip().get_name(archive, entry, 0));
    std::unique_ptr<zip_file_t, ZipFileCloser> input(libzip().fopen_index(archive, entry, 0));
    if (!input)
        throw archive_failure(libzip().get_error(archive), name);
    QFile output(output_path);
    if (!output.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        throw extract_failure(QStringLiteral("cannot write %1: %2").arg(relative, output.errorString()));
    // A file whose content could not be completed does not stay behind.
    auto discard = qScopeGuard([&] {
        output.close();
        output.remove();
    });
    for (;;) {
        const zip_int64_t read = libzip().fread(input.get(), buffer.data(), buffer.size());
        if (read < 0)
            throw archive_failure(libzip().file_get_error(input.get()), name);
        if (read == 0)
            break;
        if (output.write(buffer.data(), read) != read)
            throw extract_failure(QStringLiteral("cannot write %1: %2").arg(relative, output.errorString()));
        if (_cancelled.load())
            throw extract_failure(QStringLiteral("the installation was cancelled"));
    }
    discard.dismiss();
}

void InstallWorker::_write_metadata(const QString &target)
{
    const QString path = QDir(target).filePath(QString::fromLatin1(SystemsRoot::METADATA_FILE));
    try {
        AtomicFile::write(path, QByteArray::fromStdString(data.dump(4, ' ', false)));
        installer_line(QStringLiteral("Metadata saved to ") + native(path));
    } catch (const HalvexError &error) {
        installer_line(QStringLiteral("Metadata write error: ") + error.message());
    } catch (const std::exception &error) {
        installer_line(QStringLiteral("Metadata write error: ") + QString::fromUtf8(error.what()));
    }
}
