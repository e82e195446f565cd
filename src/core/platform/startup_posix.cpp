#include "core/platform/platform.h"

// Linux and other POSIX systems: the program runs as the user, so there is nothing to elevate.
// The taskbar identity comes from the application's desktop file name, set by the UI at start-up.

namespace platform {

void set_taskbar_identity(const std::string &)
{
}

bool is_user_admin()
{
    return true;
}

void relaunch_elevated(const std::string &, const std::string &)
{
}

} // namespace platform
