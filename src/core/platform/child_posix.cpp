#include "core/platform/platform.h"

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace platform {

void end_with_parent(std::int64_t parent)
{
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The parent may have ended between the fork and the call above.
    if (::getppid() != static_cast<pid_t>(parent))
        ::_exit(0);
}

} // namespace platform
