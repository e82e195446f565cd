/*
 * Keeps at most one worker thread and relays its signals to the caller's functions. install()
 * connects the signals before it starts the thread; the result clears the running flag, but the
 * worker object stays until the next install() replaces it. shutdown() cancels and then waits, and
 * is reached both from the application's aboutToQuit and from the destructor.
 */
#include "core/installer.h"

#include "core/console.h"
#include "core/install_worker.h"

#include <QCoreApplication>
#include <QTimer>

Installer::Installer(QObject *parent)
    : QObject(parent), _stall_timeout_ms(InstallWorker::default_stall_timeout_ms)
{
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &Installer::shutdown);
}

Installer::~Installer()
{
    // The worker is a child that ~QObject deletes, and a QThread must not be destroyed while it
    // runs.
    shutdown();
}

void Installer::install(const ProductRecord &product_data, ProgressHandler on_progress,
                        FinishedHandler on_finished)
{
    // The refusal goes through a zero timer, so on_finished runs after install() has returned, as
    // an ordinary result does.
    if (_running) {
        // The store page covers its controls while an installation runs; a second call is refused.
        QTimer::singleShot(0, this, [on_finished] {
            if (on_finished)
                on_finished(false, QStringLiteral("Kurulum Hatası: another installation is still running"));
        });
        return;
    }
    if (worker) {
        worker->wait(); // it has emitted its result and is returning from its run
        delete worker;
    }
    _running = true;
    worker = new InstallWorker(product_data, this);
    worker->set_stall_timeout(_stall_timeout_ms);
    connect(worker, &InstallWorker::progress, this, [on_progress = std::move(on_progress)](int value) {
        if (on_progress)
            on_progress(value);
    });
    connect(worker, &InstallWorker::status, this,
            [](const QString &text) { console_line(QStringLiteral("[Installer] ") + text); });
    connect(worker, &InstallWorker::finished, this,
            [this, on_finished = std::move(on_finished)](bool success, const QString &message) {
                // Cleared before the callback, so that on_finished can itself start the next
                // installation.
                _running = false;
                if (on_finished)
                    on_finished(success, message);
            });
    worker->start();
}

void Installer::shutdown()
{
    if (worker && worker->isRunning()) {
        worker->cancel();
        worker->wait();
    }
    _running = false;
}
