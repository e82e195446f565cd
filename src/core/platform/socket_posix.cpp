/*
 * Ends the sending side of a socket and counts the received bytes not yet read.
 */
#include "core/platform/platform.h"

#include <sys/ioctl.h>
#include <sys/socket.h>

namespace platform {

bool shutdown_send(std::intptr_t socket_descriptor)
{
    return socket_descriptor >= 0 && ::shutdown(static_cast<int>(socket_descriptor), SHUT_WR) == 0;
}

std::int64_t unread_bytes(std::intptr_t socket_descriptor)
{
    // A negative descriptor or a failed query gives 0, like an empty queue.
    int count = 0;
    if (socket_descriptor < 0 || ::ioctl(static_cast<int>(socket_descriptor), FIONREAD, &count) != 0)
        return 0;
    return count;
}

} // namespace platform
