/*
 * Makes asynchronous keychain jobs look like plain calls. Each method builds a job on the stack,
 * sets its key and passes it to run_job(), which waits in a local event loop for the finished
 * signal or the timeout. Other events of the thread are handled meanwhile, so calling code can be
 * re-entered. The job's error and text are read only after run_job() has returned true.
 */
#include "core/credential_store.h"

#include <qt6keychain/keychain.h>

#include <QEventLoop>
#include <QTimer>

#include <utility>

namespace {

constexpr int job_timeout_ms = 15000;

// Runs a keychain job to its end in a local event loop; false when the job did not finish in time.
bool run_job(QKeychain::Job &job)
{
    // The jobs are stack objects of the callers, so the library must not delete them itself.
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    QEventLoop loop;
    bool finished = false;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(job_timeout_ms, &loop, &QEventLoop::quit);
    job.start();
    // A job may finish inside start(). Its quit() would then come before exec() and have no
    // effect, leaving the loop to wait for the timer.
    if (!finished)
        loop.exec();
    return finished;
}

} // namespace

CredentialStore::CredentialStore(QString service) : _service(std::move(service))
{
}

CredentialStore::Result CredentialStore::write(const QString &key, const QString &secret) const
{
    QKeychain::WritePasswordJob job(_service);
    job.setKey(key);
    job.setTextData(secret);
    if (!run_job(job))
        return {false, QStringLiteral("the credential store did not answer")};
    if (job.error() != QKeychain::NoError)
        return {false, job.errorString()};
    return {true, {}};
}

std::optional<QString> CredentialStore::read(const QString &key, QString *error) const
{
    QKeychain::ReadPasswordJob job(_service);
    job.setKey(key);
    if (!run_job(job)) {
        if (error)
            *error = QStringLiteral("the credential store did not answer");
        return std::nullopt;
    }
    if (job.error() != QKeychain::NoError) {
        if (error)
            *error = job.errorString();
        return std::nullopt;
    }
    return job.textData();
}

CredentialStore::Result CredentialStore::remove(const QString &key) const
{
    QKeychain::DeletePasswordJob job(_service);
    job.setKey(key);
    if (!run_job(job))
        return {false, QStringLiteral("the credential store did not answer")};
    if (job.error() != QKeychain::NoError && job.error() != QKeychain::EntryNotFound)
        return {false, job.errorString()};
    return {true, {}};
}
