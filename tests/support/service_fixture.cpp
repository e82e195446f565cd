/*
 * Writes deployment manifests, registers them and runs services through the runner that
 * RunnerManager::get() returns. deploy_service builds on write_manifest, while ServiceFixture only
 * writes a manifest into its own temporary folder: the test starts the service itself, for example
 * with start_until_logged.
 */
#include "service_fixture.h"

#include "core/deployment_injector.h"
#include "core/records.h"
#include "core/runner_manager.h"
#include "support/files.h"

#include <QTest>
#include <QtDebug>

bool write_manifest(const QString &folder, const ManifestFields &fields)
{
    ServiceManifest manifest = {{"name", to_utf8(fields.name)},
                                {"runtime", to_utf8(fields.runtime)},
                                {"port", std::to_string(fields.port)},
                                {"doc_root", to_utf8(fields.doc_root)},
                                {"command", to_utf8(fields.command)}};
    if (!fields.command_template.isEmpty())
        manifest["command_template"] = to_utf8(fields.command_template);
    return write_file(folder + QStringLiteral("/manifest.json"),
                      QByteArray::fromStdString(manifest.dump(4, ' ', true)));
}

QString deploy_service(const QString &folder, const ManifestFields &fields)
{
    // The manifest comes first, so a failed write leaves the registry as it was.
    if (!write_manifest(folder, fields))
        return {};
    DeploymentInjector::register_deployment(
        {{"name", to_utf8(fields.name)}, {"path", to_utf8(folder)}, {"port", std::to_string(fields.port)}});
    return folder;
}

bool start_until_logged(const QString &folder, const QString &text, int timeout_ms)
{
    RunnerManager &runner = RunnerManager::get();
    runner.start_service(folder);
    // The entries are joined without a separator, so a text split over two of them is still found.
    const auto logged = [&] { return runner.get_logs(folder).join(QString()).contains(text); };
    // qWaitFor keeps processing events between its checks.
    if (QTest::qWaitFor(logged, timeout_ms))
        return true;
    qWarning().noquote() << "no" << text << "in the log of" << folder << ":\n"
                         << runner.get_logs(folder).join(QString());
    return false;
}

ServiceFixture::ServiceFixture(const QString &command)
{
    _valid = _dir.isValid() &&
             write_manifest(_dir.path(), {.name = QStringLiteral("fixture"), .command = command});
}

// This body runs before _dir is destroyed, so the stop is requested while the folder still exists.
ServiceFixture::~ServiceFixture()
{
    RunnerManager &runner = RunnerManager::get();
    if (runner.is_running(path()))
        runner.stop_service(path());
}
