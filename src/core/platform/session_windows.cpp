#include "core/platform/platform.h"

namespace platform {

// Windows ends a session with WM_QUERYENDSESSION / WM_ENDSESSION, which reach the application as
// its commit-data request; there is no signal to wait for.
int termination_request_fd()
{
    return -1;
}

} // namespace platform
