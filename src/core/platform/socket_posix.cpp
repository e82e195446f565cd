#include "core/platform/platform.h"

#include <sys/socket.h>

namespace platform {

bool shutdown_send(std::intptr_t socket_descriptor)
{
    return socket_descriptor >= 0 && ::shutdown(static_cast<int>(socket_descriptor), SHUT_WR) == 0;
}

} // namespace platform
