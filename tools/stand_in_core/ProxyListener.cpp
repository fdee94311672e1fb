/*
 * Binds a listening socket, then runs one thread that waits on both that socket and a stop signal,
 * handing each accepted client descriptor to the handler. The destructor triggers the stop signal
 * and joins the thread. Once destruction returns, the handler is no longer being called.
 */
#include "ProxyListener.h"

#include <cerrno>

#include "Sockets.h"

namespace velmor::standin {

std::unique_ptr<ProxyListener> ProxyListener::Open(const std::string& host, uint16_t port, Handler handler,
                                                   std::string& error)
{
    Fd socket = Listen(host, port, error);
    if (!socket.valid())
        return nullptr;
    return std::unique_ptr<ProxyListener>(new ProxyListener(std::move(socket), host, port, std::move(handler)));
}

ProxyListener::ProxyListener(Fd socket, std::string host, uint16_t port, Handler handler)
    : socket_(std::move(socket)), host_(std::move(host)), port_(port), handler_(std::move(handler))
{
    // The thread is started in the constructor body, after every member it reads has been
    // initialised.
    thread_ = std::thread([this] { acceptLoop(); });
}

ProxyListener::~ProxyListener()
{
    stop_.trigger();
    thread_.join();
}

void ProxyListener::acceptLoop()
{
    while (true) {
        pollfd fds[2] = {PollEntry(socket_.get(), POLLIN), PollEntry(stop_.fd(), POLLIN)};
        int n = PollSockets(fds, 2, -1);
        if (n < 0 && Interrupted(SocketError()))
            continue;
        // The loop ends on any poll error other than an interruption, or on the stop signal. When
        // both descriptors are ready at once, stopping wins over accepting.
        if (n < 0 || (fds[1].revents & POLLIN))
            return;
        int client = AcceptSocket(socket_.get());
        if (client < 0) {
            if (OutOfDescriptors(SocketError()))
                SleepMs(50);   // out of descriptors: let sessions end before trying again
            continue;
        }
        handler_(Fd(client));
    }
}

} // namespace velmor::standin
