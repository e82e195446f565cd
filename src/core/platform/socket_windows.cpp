#include "core/platform/platform.h"

#include <winsock2.h>

namespace platform {

bool shutdown_send(std::intptr_t socket_descriptor)
{
    return socket_descriptor >= 0 && ::shutdown(static_cast<SOCKET>(socket_descriptor), SD_SEND) == 0;
}

} // namespace platform
