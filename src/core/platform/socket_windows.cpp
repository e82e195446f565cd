/*
 * Does the socket shutdown and the unread count through Winsock.
 */
#include "core/platform/platform.h"

#include <winsock2.h>

namespace platform {

bool shutdown_send(std::intptr_t socket_descriptor)
{
    // SD_SEND leaves receiving open, so data still coming from the peer can be read.
    return socket_descriptor >= 0 && ::shutdown(static_cast<SOCKET>(socket_descriptor), SD_SEND) == 0;
}

std::int64_t unread_bytes(std::intptr_t socket_descriptor)
{
    u_long count = 0;
    if (socket_descriptor < 0 || ::ioctlsocket(static_cast<SOCKET>(socket_descriptor), FIONREAD, &count) != 0)
        return 0;
    return count;
}

} // namespace platform
