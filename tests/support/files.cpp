/*
 * Whole-file reads and writes through QFile, where a failure comes back as a return value and the
 * JSON readers build on read_file.
 */
#include "files.h"

#include "core/deployment_injector.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtDebug>

bool write_file(const QString &path, const QByteArray &content)
{
    QFile file(path);
    // QFile buffers its output, so a full disk may show only at flush(), which is why that call
    // counts towards success.
    if (QDir().mkpath(QFileInfo(path).absolutePath()) && file.open(QIODevice::WriteOnly) &&
        file.write(content) == content.size() && file.flush())
        return true;
    qWarning().noquote() << "cannot write" << path << file.errorString();
    return false;
}

QByteArray read_file(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArrayLiteral("<missing>");
}

QString read_text(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

Record read_json(const QString &path)
{
    // "<missing>" is not JSON, so an unreadable file also ends as the discarded value.
    return Record::parse(read_file(path).toStdString(), nullptr, false);
}

Record read_registry()
{
    const QString path = QString::fromLatin1(DeploymentInjector::DEPLOYMENTS_FILE);
    return QFileInfo::exists(path) ? read_json(path) : Record::array();
}
