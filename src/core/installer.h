#pragma once

#include "core/records.h"

#include <QObject>
#include <QString>

#include <functional>

class InstallWorker;

// Front of the package installer: starts one InstallWorker per installation and hands its progress and
// result to the caller's functions on this object's thread. One installation runs at a time.
class Installer : public QObject {
    Q_OBJECT
public:
    using ProgressHandler = std::function<void(int value)>;
    using FinishedHandler = std::function<void(bool success, const QString &message)>;

    explicit Installer(QObject *parent = nullptr);
    // Stops a running installation (see shutdown) before the worker goes.
    ~Installer() override;

    void install(const ProductRecord &product_data, ProgressHandler on_progress, FinishedHandler on_finished);

    // Applies to the workers started afterwards.
    void set_stall_timeout(int milliseconds) { _stall_timeout_ms = milliseconds; }

    // Ends the download of a running installation and waits until its worker has finished cleanly.
    // Runs when the application is about to quit.
    void shutdown();

    // The most recently started worker; kept until the next installation replaces it.
    InstallWorker *worker = nullptr;

private:
    int _stall_timeout_ms;
    bool _running = false; // from the start of a worker until its result has been delivered here
};
