/*
 * Turns SIGINT, SIGTERM and SIGHUP into bytes on a nonblocking self-pipe. Install sets the
 * handlers once, Descriptor's read end can be polled, Take reads one signal number and Requested
 * checks without reading.
 */
#include "TerminationSignals.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <mutex>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace platform {

namespace {
int g_pipe[2] = {-1, -1};
std::once_flag g_once;
bool g_installed = false;

void OnSignal(int sig)
{
    // write may change errno, and the interrupted code must see it unchanged.
    int saved = errno;
    unsigned char c = static_cast<unsigned char>(sig);
    (void)!write(g_pipe[1], &c, 1);
    errno = saved;
}
} // namespace

bool TerminationSignals::Install()
{
    std::call_once(g_once, [] {
        // Nonblocking, so a full pipe drops the byte instead of blocking the handler.
        if (pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        struct sigaction sa {};
        sa.sa_handler = OnSignal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        g_installed = sigaction(SIGINT, &sa, nullptr) == 0 && sigaction(SIGTERM, &sa, nullptr) == 0
            && sigaction(SIGHUP, &sa, nullptr) == 0;
    });
    return g_installed;
}

int TerminationSignals::Descriptor()
{
    return g_pipe[0];
}

int TerminationSignals::Take()
{
    unsigned char c = 0;
    if (g_pipe[0] < 0 || read(g_pipe[0], &c, 1) != 1)
        return 0;
    return c;
}

bool TerminationSignals::Requested()
{
    pollfd request{g_pipe[0], POLLIN, 0};
    // Before Install, or after pipe2 failed, the descriptor is -1 and nothing counts as requested.
    return g_pipe[0] >= 0 && poll(&request, 1, 0) == 1 && (request.revents & POLLIN);
}

} // namespace platform
