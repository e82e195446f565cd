#pragma once

#include <QString>

// A release build is the packaged program: its resources sit in the bundle directory. A development
// run is the binary in the build tree: resources come from the working directory and assets from the
// source tree. The installed program is a release build started from its install folder; it works in
// the user's data folder (core/data_folder.h).
namespace run_mode {

bool is_release();

// A release build whose executable sits in the folder it is installed to.
bool is_installed();

// Whether an executable in `app_dir` sits in the install folder `install_bindir`: an absolute folder,
// or one relative to `data_home`. Links are followed; Windows compares without case.
bool is_install_folder(const QString &app_dir, const QString &install_bindir, const QString &data_home);

// Folder that holds the packaged resources: the installed program's data folder when the build names
// one (/usr/share/halvex), else the executable's folder.
QString bundle_dir();

// The resource base (bundle directory, or the absolute working directory in a development run)
// joined with `relative`.
QString resource_path(const QString &relative);

} // namespace run_mode
