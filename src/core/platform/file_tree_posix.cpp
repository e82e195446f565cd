#include "core/platform/platform.h"

#include <cerrno>

namespace platform {

bool is_access_denied(int system_code)
{
    return system_code == EACCES || system_code == EPERM;
}

} // namespace platform
