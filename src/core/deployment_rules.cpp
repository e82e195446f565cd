/*
 * Turns form text and registry records into what the deployment screens show. The port check and
 * the suggested folder reach outside the arguments, to the registry, a test bind and the disk; the
 * naming functions depend on their arguments alone. No state is kept between calls.
 */
#include "core/deployment_rules.h"

#include "core/deployment_injector.h"

#include <QDir>
#include <QHash>

namespace deployment_rules {

PortState port_state(const QString &field_text)
{
    const QString port = field_text.trimmed();
    if (port.isEmpty())
        return PortState::Empty;
    // Sorts out text such as "80a" or "-1" before check_port runs. "70000" passes here and ends as
    // Busy, because check_port refuses it.
    for (const QChar c : port) {
        if (c < u'0' || c > u'9')
            return PortState::NotDigits;
    }
    return DeploymentInjector::check_port(port) ? PortState::Free : PortState::Busy;
}

QString folder_display_name(const QString &folder)
{
    // A character stored as a surrogate pair takes two QChars, and cutting between them would
    // break it.
    const qsizetype first = folder.isEmpty() ? 0 : (folder.at(0).isHighSurrogate() ? 2 : 1);
    return folder.left(first).toUpper() + folder.mid(first).toLower();
}

QList<DeploymentRecord> with_display_names(const QList<DeploymentRecord> &records,
                                           const QList<InstalledApp> &apps)
{
    QHash<QString, QString> names;
    for (const InstalledApp &app : apps) {
        const QString folder = record_text(app, "folder_name", record_text(app, "id"));
        // When two applications share a folder name, the later one's name is shown.
        names.insert(folder, record_text(app, "name", folder));
    }
    QList<DeploymentRecord> shown;
    shown.reserve(records.size());
    for (DeploymentRecord record : records) {
        const QString folder = record_text(record, "name");
        const auto found = names.constFind(folder);
        record["name"] = to_utf8(found != names.constEnd() ? *found : folder_display_name(folder));
        shown.append(std::move(record));
    }
    return shown;
}

QString suggested_target(const QString &source_name)
{
    if (source_name.isEmpty())
        return {};
    const QString folder = QDir::home().filePath(QStringLiteral("HalvexApps"));
    QDir().mkpath(folder);
    return QDir::fromNativeSeparators(QDir(folder).filePath(source_name)).replace(u'\\', u'/');
}

} // namespace deployment_rules
