#include "service_fixture.h"

#include "core/records.h"
#include "core/runner_manager.h"

#include <QFile>

ServiceFixture::ServiceFixture(const QString &command)
{
    if (!_dir.isValid())
        return;
    Record manifest = Record::object();
    manifest["name"] = "fixture";
    manifest["runtime"] = "Python Script";
    manifest["port"] = "0";
    manifest["doc_root"] = "/";
    manifest["command"] = to_utf8(command);
    QFile file(_dir.filePath(QStringLiteral("manifest.json")));
    if (!file.open(QIODevice::WriteOnly))
        return;
    const std::string text = manifest.dump(4);
    _valid = file.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size());
}

ServiceFixture::~ServiceFixture()
{
    RunnerManager &runner = RunnerManager::get();
    if (runner.is_running(path()))
        runner.stop_service(path());
}
