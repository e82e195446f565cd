#pragma once

#include <QString>
#include <QTemporaryDir>

// The members of a deployment's manifest.json that the runner reads. A caller names only what
// differs from these defaults: `{.port = port, .command = ...}` (every member has an initialiser, so
// that leaving one out of such a list is no warning).
struct ManifestFields {
    QString name = QStringLiteral("app");
    QString runtime = QStringLiteral("Python Script");
    int port = 0;
    QString doc_root = QStringLiteral("/");
    QString command = {};
    // The template of a "Custom Command" deployment; written when not empty.
    QString command_template = {};
};

// Writes `folder`/manifest.json as the deployer does (4-space indent, ASCII only), making the folder.
bool write_manifest(const QString &folder, const ManifestFields &fields);

// write_manifest, and `folder` entered in the registry of the working directory under the name and
// port of `fields`. Returns `folder`, or an empty text when the manifest could not be written.
QString deploy_service(const QString &folder, const ManifestFields &fields);

// Starts the service in `folder` and waits up to `timeout_ms` until its log holds `text`. False when
// the text did not come; the log is then printed as a warning.
bool start_until_logged(const QString &folder, const QString &text, int timeout_ms = 15000);

// A deployment folder whose manifest starts a long-running shell command, for tests that need a
// service that really runs. The runner is asked to stop it when the fixture goes away.
class ServiceFixture {
public:
    explicit ServiceFixture(const QString &command = QStringLiteral("sleep 60"));
    ~ServiceFixture();
    ServiceFixture(const ServiceFixture &) = delete;
    ServiceFixture &operator=(const ServiceFixture &) = delete;

    bool is_valid() const { return _valid; }
    QString path() const { return _dir.path(); }

private:
    QTemporaryDir _dir;
    bool _valid = false;
};
