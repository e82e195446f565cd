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
class InstallWorker : public QThread {
    Q_OBJECT
public:
    static constexpr int default_stall_timeout_ms = 30000;

    explicit InstallWorker(ProductRecord product_data, QObject *parent = nullptr);

    ProductRecord data;
    QString temp_file;

    // A download that receives no data for this long ends as a network failure.
    void set_stall_timeout(int milliseconds) { _stall_timeout_ms = milliseconds; }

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

    // The steps of a run, in order. Each one throws the run's failure.
    QUrl _checked_download_url() const;
    void _download(const QUrl &url);
    DownloadOutcome _receive(const QUrl &url, QFile &file);
    void _extract_and_move(const QString &staging, const QString &target);
    void _prepare_staging(const QString &staging);
    void _extract(const QString &staging);
    OpenArchive _open_archive() const;
    void _extract_file(zip *archive, std::uint64_t entry, const QString &relative, const QString &output_path,
                       std::vector<char> &buffer);
    QString _package_root(const QString &staging); // the folder that becomes the app
    void _replace_app(const QString &source, const QString &target);
    void _write_metadata(const QString &target);

    int _stall_timeout_ms = default_stall_timeout_ms;
    std::atomic<bool> _cancelled{false};
};
