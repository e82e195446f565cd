/*
 * Turns SIGTERM, SIGHUP and SIGINT into bytes on a pipe whose read end an event loop can watch.
 */
#include "core/platform/platform.h"

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int pipe_fds[2] = {-1, -1};

void on_signal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(pipe_fds[1], &byte, 1);
}

} // namespace

namespace platform {

int termination_request_fd()
{
    if (pipe_fds[0] >= 0)
        return pipe_fds[0];
    // Non-blocking, so a full pipe makes the handler's write fail instead of hanging; the bytes
    // already waiting still announce the request.
    if (::pipe2(pipe_fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return -1;
    struct sigaction action = {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal_number : {SIGTERM, SIGHUP, SIGINT})
        ::sigaction(signal_number, &action, nullptr);
    return pipe_fds[0];
}

} // namespace platform
