#include "core/platform/platform.h"

#include <windows.h>

namespace platform {

bool is_access_denied(int system_code)
{
    switch (static_cast<DWORD>(system_code)) {
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return true;
    default:
        return false;
    }
}

} // namespace platform
