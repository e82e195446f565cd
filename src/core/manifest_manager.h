#pragma once

#include <QString>

// The catalogue of installed applications: one folder per application in the systems root.
class ManifestManager {
public:
    ManifestManager() = delete;

    // The absolute path of "sistemler" beside the working directory (its parent joined with
    // "sistemler"), created when missing. Throws HalvexError when it cannot be created.
    static QString get_systems_root();
};
