#pragma once

#include <QString>

// A release build is the packaged program; a development run is the binary in the build tree. Where
// each finds its files is AssetManager's (core/asset_manager.h). The installed program is a release
// build started from its install folder; it works in the user's data folder (core/data_folder.h).
namespace run_mode {

bool is_release();

// A release build whose executable sits in the folder it is installed to.
bool is_installed();

// Whether an executable in `app_dir` sits in the install folder `install_bindir`: an absolute folder,
// or one relative to `data_home`. Links are followed; Windows compares without case.
bool is_install_folder(const QString &app_dir, const QString &install_bindir, const QString &data_home);

} // namespace run_mode
