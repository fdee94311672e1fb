#include "Net.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>

#include "Sockets.h"

#ifndef _WIN32
#include <sys/eventfd.h>
#endif

namespace velmor::standin {

Fd::~Fd()
{
    reset();
}

// The self-check matters: without it, reset would close the descriptor and release would then hand
// back -1.
Fd& Fd::operator=(Fd&& other) noexcept
{
    if (this != &other) {
        reset();
        fd_ = other.release();
    }
    return *this;
}

// After release the caller owns the descriptor and must close it.
int Fd::release()
{
    int fd = fd_;
    fd_ = -1;
    return fd;
}

void Fd::reset()
{
    // A negative value means empty. Setting -1 afterwards keeps a second reset, or the destructor,
    // from closing the number again.
    if (fd_ >= 0)
        CloseSocket(fd_);
    fd_ = -1;
}

#ifdef _WIN32
// A datagram socket on loopback that sends itself one datagram: nobody reads it, so the
// socket stays readable from then on, and WSAPoll can wait on it with the others.
StopSignal::StopSignal() : fd_(OpenSocket(AF_INET, SOCK_DGRAM, IPPROTO_UDP, true))
{
    // Port 0 in the address lets the system pick a free loopback port; trigger reads it back with
    // getsockname. If bind fails, the socket is closed and fd() returns -1.
    sockaddr_in self{};
    self.sin_family = AF_INET;
    self.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_.valid() && ::bind(fd_.get(), reinterpret_cast<sockaddr*>(&self), sizeof self) != 0)
        fd_.reset();
}

void StopSignal::trigger()
{
    // The byte is sent to the socket's own address. If getsockname fails, nothing is sent and the
    // signal stays unraised.
    sockaddr_in self{};
    int len = sizeof self;
    if (::getsockname(fd_.get(), reinterpret_cast<sockaddr*>(&self), &len) == 0)
        ::sendto(fd_.get(), "x", 1, 0, reinterpret_cast<sockaddr*>(&self), len);
}
#else
// The counter starts at 0, so the descriptor is not readable until trigger writes.
StopSignal::StopSignal() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

void StopSignal::trigger()
{
    uint64_t one = 1;
    // Nobody reads the counter, so the descriptor stays readable from now on.
    [[maybe_unused]] ssize_t n = ::write(fd_.get(), &one, sizeof one);
}
#endif

namespace {

using Clock = std::chrono::steady_clock;

int RemainingMs(Clock::time_point deadline)
{
    // Milliseconds left, clamped to 0 once the deadline has passed and to 2^30 at the top so the
    // value fits an int. A 0 makes poll return at once, which callers read as a time-out.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(std::min<long long>(left, 1 << 30)) : 0;
}

// Waits for events on fd; 1 ready, 0 time-out, -1 stop or poll failure.
int WaitFor(int fd, short events, int stopFd, int timeoutMs)
{
    // The stop entry is always built but is passed to poll only when stopFd is not negative.
    pollfd fds[2] = {PollEntry(fd, events), PollEntry(stopFd, POLLIN)};
    while (true) {
        int n = PollSockets(fds, stopFd >= 0 ? 2 : 1, timeoutMs);
        if (n < 0 && Interrupted(SocketError()))
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            return 0;
        // When stop and readiness come in the same poll, stop wins.
        if (stopFd >= 0 && (fds[1].revents & POLLIN))
            return -1;
        return 1;
    }
}

void SetNoDelay(int fd)
{
    SetSocketOption(fd, IPPROTO_TCP, TCP_NODELAY, 1);
}

DialError ErrorKind(int err)
{
    if (Refused(err))
        return DialError::Refused;
    if (Unreachable(err))
        return DialError::Unreachable;
    if (err == kTimedOut)
        return DialError::Timeout;
    return DialError::Other;
}

} // namespace

// The deadline covers all resolved addresses together: each connect waits only for the time that
// is left.
DialResult Dial(const std::string& host, uint16_t port, std::chrono::milliseconds timeout, int stopFd)
{
    DialResult result;
    const auto deadline = Clock::now() + timeout;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // AI_ADDRCONFIG returns only families the host has configured addresses for; the retry without
    // it runs when that lookup finds nothing.
    hints.ai_flags = AI_ADDRCONFIG;
    addrinfo* list = nullptr;
    std::string service = std::to_string(port);
    int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
    if (rc != 0 || list == nullptr) {
        // AI_ADDRCONFIG hides loopback-only families on hosts without other interfaces.
        hints.ai_flags = 0;
        rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
    }
    if (rc != 0 || list == nullptr) {
        result.error = DialError::Resolve;
        result.text = std::string("cannot resolve ") + host + ": " + ::gai_strerror(rc);
        return result;
    }

    // This preset result stays only if no socket could be opened for any address. Each failed
    // attempt overwrites it, so a failure reports the last address tried.
    result.error = DialError::Other;
    result.text = "no address to connect to";
    for (addrinfo* ai = list; ai != nullptr; ai = ai->ai_next) {
        Fd fd(OpenSocket(ai->ai_family, ai->ai_socktype, ai->ai_protocol, true));
        if (!fd.valid())
            continue;
        int err = 0;
        // A non-blocking connect normally reports "in progress". Writability then marks the end of
        // the attempt, and the pending socket error gives its outcome, 0 meaning connected.
        if (::connect(fd.get(), ai->ai_addr, static_cast<socklen_t>(ai->ai_addrlen)) != 0) {
            if (!InProgress(SocketError())) {
                err = SocketError();
            } else {
                int w = WaitFor(fd.get(), POLLOUT, stopFd, RemainingMs(deadline));
                // A stop ends the whole dial at once. The socket is closed by Fd's destructor, and
                // the address list is still freed after the loop.
                if (w < 0) {
                    result.error = DialError::Stopped;
                    result.text = "stopped";
                    break;
                }
                if (w == 0)
                    err = kTimedOut;
                else
                    err = PendingSocketError(fd.get());
            }
        }
        if (err == 0) {
            // TCP_NODELAY turns off Nagle's algorithm so small relayed writes go out without
            // waiting.
            SetNoDelay(fd.get());
            result.fd = std::move(fd);
            result.error = DialError::None;
            result.text.clear();
            break;
        }
        result.error = ErrorKind(err);
        result.text = std::string("connect to ") + JoinHostPort(host, port) + ": " + SocketErrorText(err);
        // After a time-out nothing is left for later addresses, so trying stops. A refusal or an
        // unreachable address moves on to the next address with the time that remains.
        if (err == kTimedOut && RemainingMs(deadline) == 0)
            break;
    }
    ::freeaddrinfo(list);
    return result;
}

Fd Listen(const std::string& host, uint16_t port, std::string& error)
{
    auto tryBind = [&](int family, const sockaddr* addr, socklen_t len) -> Fd {
        Fd fd(OpenSocket(family, SOCK_STREAM, 0, true));
        if (!fd.valid()) {
            error = SocketErrorText(SocketError());
            return {};
        }
#ifdef _WIN32
        // SO_REUSEADDR would let WinSock bind a port another socket holds; this refuses it.
        SetSocketOption(fd.get(), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, 1);
#else
        // SO_REUSEADDR lets a restarted listener bind a port that still has connections in
        // TIME_WAIT.
        SetSocketOption(fd.get(), SOL_SOCKET, SO_REUSEADDR, 1);
#endif
        // Clearing IPV6_V6ONLY lets the IPv6 socket accept IPv4 connections too, so one wildcard
        // listener on :: serves both families.
        if (family == AF_INET6)
            SetSocketOption(fd.get(), IPPROTO_IPV6, IPV6_V6ONLY, 0);
        if (::bind(fd.get(), addr, len) != 0 || ::listen(fd.get(), 128) != 0) {
            error = "listen tcp " + JoinHostPort(host.empty() ? "*" : host, port) + ": " + SocketErrorText(SocketError());
            return {};
        }
        return fd;
    };

    // For the wildcard, a dual-stack IPv6 socket is tried first and IPv4-only second. If both
    // fail, error holds the IPv4 message.
    if (host.empty() || host == "*") {
        sockaddr_in6 any6{};
        any6.sin6_family = AF_INET6;
        any6.sin6_addr = in6addr_any;
        any6.sin6_port = htons(port);
        Fd fd = tryBind(AF_INET6, reinterpret_cast<sockaddr*>(&any6), sizeof any6);
        if (fd.valid())
            return fd;
        sockaddr_in any4{};
        any4.sin_family = AF_INET;
        any4.sin_addr.s_addr = htonl(INADDR_ANY);
        any4.sin_port = htons(port);
        return tryBind(AF_INET, reinterpret_cast<sockaddr*>(&any4), sizeof any4);
    }

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* list = nullptr;
    std::string service = std::to_string(port);
    int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
    if (rc != 0 || list == nullptr) {
        error = "cannot resolve listen address " + host + ": " + ::gai_strerror(rc);
        return {};
    }
    // Only the first resolved address is bound.
    Fd fd = tryBind(list->ai_family, list->ai_addr, static_cast<socklen_t>(list->ai_addrlen));
    ::freeaddrinfo(list);
    return fd;
}

int WaitReadable(int fd, int stopFd, int timeoutMs)
{
    return WaitFor(fd, POLLIN, stopFd, timeoutMs);
}

bool SendAll(int fd, const void* data, size_t size, int stopFd, int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    auto p = static_cast<const char*>(data);
    while (size > 0) {
        // Each send is capped at 2^30 bytes so the length fits the int the socket call takes.
        ssize_t n = ::send(fd, p, static_cast<int>(std::min<size_t>(size, 1 << 30)), kNoSignal);
        if (n > 0) {
            p += n;
            size -= static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && Interrupted(SocketError()))
            continue;
        // The send buffer is full, so this waits for room. A time-out, a stop or a poll failure
        // all give false.
        if (n < 0 && WouldBlock(SocketError())) {
            if (WaitFor(fd, POLLOUT, stopFd, RemainingMs(deadline)) != 1)
                return false;
            continue;
        }
        // A send that returns 0 while bytes remain is treated as a failure.
        return false;
    }
    return true;
}

long RecvSome(int fd, void* data, size_t size, int stopFd, Clock::time_point deadline)
{
    while (true) {
        ssize_t n = ::recv(fd, static_cast<char*>(data), static_cast<int>(std::min<size_t>(size, 1 << 30)), 0);
        // A 0 is returned as the end of the stream, not retried.
        if (n >= 0)
            return static_cast<long>(n);
        const int err = SocketError();
        if (Interrupted(err))
            continue;
        // A hard error, or a wait that does not end in readiness, gives -1.
        if (!WouldBlock(err) || WaitFor(fd, POLLIN, stopFd, RemainingMs(deadline)) != 1)
            return -1;
    }
}

bool RecvExact(int fd, void* data, size_t size, int stopFd, int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    auto p = static_cast<char*>(data);
    while (size > 0) {
        // Every RecvSome shares one deadline. An end of stream before size bytes gives false, and
        // the bytes already read stay in the buffer.
        long n = RecvSome(fd, p, size, stopFd, deadline);
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

namespace {

// One direction of a relay: bytes read from `from` wait in the buffer until `to` takes them.
struct Flow {
    int from;
    int to;
    // The buffer holds one chunk at a time; begin..end is the part not yet sent.
    char buffer[16384];
    size_t begin = 0;
    size_t end = 0;
    bool ended = false;       // `from` has no more to send
    bool shutDown = false;    // `to` was told so

    bool pending() const { return begin < end; }
    bool done() const { return ended && !pending(); }
};

// Moves what can be moved now; false when the connection is broken.
bool Pump(Flow& flow, bool readable, bool writable)
{
    // A new recv happens only once the last chunk has been fully sent. A slow receiver therefore
    // stops reading from the sender and pushes back on it.
    if (readable && !flow.ended && !flow.pending()) {
        ssize_t n = ::recv(flow.from, flow.buffer, sizeof flow.buffer, 0);
        if (n > 0) {
            flow.begin = 0;
            flow.end = static_cast<size_t>(n);
            writable = true;   // try at once: the socket buffer is usually free
        } else if (n == 0) {
            // recv returning 0 is the sender's orderly end.
            flow.ended = true;
        } else if (!WouldBlock(SocketError()) && !Interrupted(SocketError())) {
            return false;
        }
    }
    if (writable && flow.pending()) {
        ssize_t n = ::send(flow.to, flow.buffer + flow.begin, static_cast<int>(flow.end - flow.begin), kNoSignal);
        if (n > 0)
            flow.begin += static_cast<size_t>(n);
        else if (n < 0 && !WouldBlock(SocketError()) && !Interrupted(SocketError()))
            return false;
    }
    if (flow.done() && !flow.shutDown) {
        // Half-close so the far side sees the end of the request while the answer still flows.
        ::shutdown(flow.to, kShutWrite);
        flow.shutDown = true;
    }
    return true;
}

} // namespace

// The flows go on the heap because each one carries a 16 KiB buffer.
void Relay(int a, int b, int stopFd, bool endWithTarget)
{
    auto up = std::make_unique<Flow>();
    auto down = std::make_unique<Flow>();
    up->from = a;
    up->to = b;
    down->from = b;
    down->to = a;
    // Without endWithTarget the relay runs until both directions have ended and drained. With it,
    // the relay stops once the target's bytes have all reached the client, whatever the client
    // still sends.
    while (!(up->done() && down->done()) && !(endWithTarget && down->done())) {
        pollfd fds[3] = {};
        fds[0].fd = a;
        // Socket a is watched for input only while the upward flow can take a new chunk, and for
        // output only while the downward flow has bytes waiting for it; b mirrors this.
        fds[0].events = static_cast<short>(((!up->ended && !up->pending()) ? POLLIN : 0) | (down->pending() ? POLLOUT : 0));
        fds[1].fd = b;
        fds[1].events = static_cast<short>(((!down->ended && !down->pending()) ? POLLIN : 0) | (up->pending() ? POLLOUT : 0));
        fds[2].fd = stopFd;
        fds[2].events = POLLIN;
        // No time-out: only socket events or the stop signal end the wait.
        int n = PollSockets(fds, 3, -1);
        if (n < 0 && Interrupted(SocketError()))
            continue;
        if (n < 0 || (fds[2].revents & POLLIN))
            return;
        // A reset or an invalid socket cannot carry anything more in either direction.
        if ((fds[0].revents | fds[1].revents) & (POLLERR | POLLNVAL))
            return;
        // POLLHUP counts as readable and writable so that recv or send runs and finds the end,
        // rather than poll reporting it over and over.
        const short anyIn = POLLIN | POLLHUP | POLLERR;
        const short anyOut = POLLOUT | POLLHUP | POLLERR;
        if (!Pump(*up, fds[0].revents & anyIn, fds[1].revents & anyOut))
            return;
        if (!Pump(*down, fds[1].revents & anyIn, fds[0].revents & anyOut))
            return;
    }
}

// Any colon marks an IPv6 address: ("::1", 443) gives "[::1]:443".
std::string JoinHostPort(const std::string& host, uint16_t port)
{
    if (host.find(':') != std::string::npos)
        return "[" + host + "]:" + std::to_string(port);
    return host + ":" + std::to_string(port);
}

bool PeerEndpoint(int fd, std::string& ip, uint16_t& port)
{
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&ss), &len) != 0)
        return false;
    char text[INET6_ADDRSTRLEN] = {};
    if (ss.ss_family == AF_INET) {
        auto* in = reinterpret_cast<sockaddr_in*>(&ss);
        ::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
        port = ntohs(in->sin_port);
    } else if (ss.ss_family == AF_INET6) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&ss);
        ::inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
        port = ntohs(in6->sin6_port);
    } else {
        return false;
    }
    ip = text;
    return true;
}

// "[::1]:80" gives host "::1"; "a:b:80" and "[::1]" are refused; ":80" gives an empty host.
bool SplitHostPort(const std::string& text, std::string& host, uint16_t& port)
{
    std::string portText;
    if (!text.empty() && text.front() == '[') {
        auto close = text.find(']');
        if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':')
            return false;
        host = text.substr(1, close - 1);
        portText = text.substr(close + 2);
    } else {
        auto colon = text.rfind(':');
        if (colon == std::string::npos)
            return false;
        host = text.substr(0, colon);
        if (host.find(':') != std::string::npos)
            return false;   // a bare IPv6 address needs brackets
        portText = text.substr(colon + 1);
    }
    unsigned value = 0;
    auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), value);
    // from_chars on an unsigned type refuses a sign, and the end check refuses trailing text such
    // as "80x". Values over 65535 are refused as well.
    if (portText.empty() || ec != std::errc() || end != portText.data() + portText.size() || value > 65535)
        return false;
    port = static_cast<uint16_t>(value);
    return true;
}

} // namespace velmor::standin
