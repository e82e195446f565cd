#include "core/run_mode.h"

#include "core/build_config.h"

#include <QCoreApplication>
#include <QDir>

namespace run_mode {

bool is_release()
{
    return build_config::release_build;
}

QString bundle_dir()
{
    return QCoreApplication::applicationDirPath();
}

QString resource_path(const QString &relative)
{
    const QString base = is_release() ? bundle_dir() : QDir::currentPath();
    return QDir(base).filePath(relative);
}

} // namespace run_mode
