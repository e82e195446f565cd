#include "core/platform/platform.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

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

void relaunch_elevated(const std::string &, const std::vector<std::string> &)
{
}

std::string program_path(const char *argv0)
{
    return argv0 ? argv0 : std::string();
}

std::vector<std::string> program_arguments(int argc, char **argv)
{
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

void release_free_memory()
{
#if defined(__GLIBC__)
    // Also releases whole free pages inside the heap, not only at its end, in every arena.
    malloc_trim(0);
#endif
}

} // namespace platform
