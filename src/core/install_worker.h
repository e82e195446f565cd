#pragma once

#include "core/records.h"

#include <QString>
#include <QThread>

#include <atomic>
#include <cstdint>
#include <vector>

class QFile;
class QUrl;
struct zip;

// One package installation on its own thread: download the product's ZIP archive, extract it into a
// staging folder, move the result into the systems root under the product's id and write "halvex.json".
// The three signals are emitted from the worker thread; receivers on other threads get them queued.
//
// Symbolic links stored in the archive (Unix mode S_IFLNK, the link's text as the entry's content) are
// made once every file and folder has been written. A link whose text, resolved against the link's own
// folder and through the archive's other links, stays inside the app folder is restored; a link that is
// absolute, leads out of the app folder, runs in a loop or whose name another entry already took ends the
// installation with a message naming the entry and the reason. Nothing is ever written through a link.
class InstallWorker : public QThread {
    Q_OBJECT
public:
    static constexpr int default_stall_timeout_ms = 30000;

    // How an in-tree link is restored: as a link, or as a copy of what it points to (the default on
    // Windows, where creating a symbolic link needs a right that most users lack). A link whose target
    // is missing, or that holds itself through a folder it points to, cannot be copied and is left out.
    enum class LinkRestore { AsLinks, AsCopies };

    explicit InstallWorker(ProductRecord product_data, QObject *parent = nullptr);

    ProductRecord data;
    QString temp_file;

    // A download that receives no data for this long ends as a network failure.
    void set_stall_timeout(int milliseconds) { _stall_timeout_ms = milliseconds; }
    void set_link_restore(LinkRestore restore) { _link_restore = restore; }

    // Callable from any thread: ends a running download at once and stops the extraction before its
    // next entry. A move into the systems root that has begun is completed; the run then ends normally.
    void cancel();

    // The entry name made relative: slashes and backslashes both separate, a drive and leading
    // separators are dropped, and empty, "." and ".." components are removed.
    static QString relative_entry_path(const QString &entry_name);

signals:
    void progress(int value);
    void status(const QString &text);
    void finished(bool success, const QString &message);

protected:
    void run() override;

private:
    struct DownloadOutcome;
    struct OpenArchive;
    struct Extraction;

    // The steps of a run, in order. Each one throws the run's failure.
    QUrl _checked_download_url() const;
    void _download(const QUrl &url);
    DownloadOutcome _receive(const QUrl &url, QFile &file);
    void _extract_and_move(const QString &staging, const QString &target);
    void _prepare_staging(const QString &staging);
    Extraction _extract(const QString &staging);
    OpenArchive _open_archive() const;
    void _extract_file(zip *archive, std::uint64_t entry, const QString &relative, const QString &output_path,
                       std::vector<char> &buffer);
    QString _read_link_text(zip *archive, std::uint64_t entry, const QString &name);
    // The folder that becomes the app; `extraction` adds the links, not made yet, to the top-level names.
    QString _package_root(const QString &staging, const Extraction &extraction);
    void _restore_links(const QString &staging, const QString &source, const Extraction &extraction);
    void _replace_app(const QString &source, const QString &target);
    void _write_metadata(const QString &target);

    int _stall_timeout_ms = default_stall_timeout_ms;
    LinkRestore _link_restore;
    std::atomic<bool> _cancelled{false};
};
