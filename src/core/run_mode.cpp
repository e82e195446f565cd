#include "core/run_mode.h"

#include "core/build_config.h"
#include "core/data_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace run_mode {

bool is_release()
{
    return build_config::release_build;
}

bool is_install_folder(const QString &app_dir, const QString &install_bindir, const QString &data_home)
{
    if (app_dir.isEmpty() || install_bindir.isEmpty())
        return false;
    const QString folder = QDir::isAbsolutePath(install_bindir)
                               ? install_bindir
                               : (data_home.isEmpty() ? QString() : QDir(data_home).filePath(install_bindir));
    if (folder.isEmpty())
        return false;
    // QFileInfo compares canonical paths, ignoring case where the file system does; two missing
    // folders would both have an empty one.
    const QFileInfo app(app_dir);
    const QFileInfo installed(folder);
    return app.exists() && installed.exists() && app == installed;
}

bool is_installed()
{
    return is_release() &&
           is_install_folder(QCoreApplication::applicationDirPath(),
                             QString::fromUtf8(build_config::install_bindir), data_folder::data_home());
}

} // namespace run_mode
