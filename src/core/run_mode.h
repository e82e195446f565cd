#pragma once

#include <QString>

// A release build is the installed program: its resources sit in the bundle directory beside the
// executable. A development run is the binary in the build tree: resources come from the working
// directory and assets from the source tree.
namespace run_mode {

bool is_release();

// Folder that holds the packaged resources: the executable's folder.
QString bundle_dir();

// The resource base (bundle directory, or the absolute working directory in a development run)
// joined with `relative`.
QString resource_path(const QString &relative);

} // namespace run_mode
