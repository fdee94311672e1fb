#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace velmor::standin {

// A socket or other descriptor, closed when the holder goes.
class Fd final {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd();
    Fd(Fd&& other) noexcept : fd_(other.release()) {}
    Fd& operator=(Fd&& other) noexcept;
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release();
    void reset();

private:
    int fd_ = -1;
};

// Once triggered it stays readable, so every poll that includes it wakes up, however many
// threads wait on it.
class StopSignal final {
public:
    StopSignal();
    void trigger();
    int fd() const { return fd_.get(); }

private:
    Fd fd_;
};

enum class DialError { None, Resolve, Refused, Unreachable, Timeout, Stopped, Other };

struct DialResult {
    Fd fd;              // non-blocking, connected
    DialError error = DialError::None;
    std::string text;   // what went wrong, for the output
};

// Resolves host and tries its addresses in turn until one accepts within the time-out.
DialResult Dial(const std::string& host, uint16_t port, std::chrono::milliseconds timeout, int stopFd);

// A non-blocking TCP socket listening on host:port ("" or "*" for every address).
Fd Listen(const std::string& host, uint16_t port, std::string& error);

// Waits for fd to become readable. 1: readable, 0: time-out, -1: stop or failure.
int WaitReadable(int fd, int stopFd, int timeoutMs);

// Writes everything to a non-blocking socket; false on failure, stop or time-out.
bool SendAll(int fd, const void* data, size_t size, int stopFd, int timeoutMs = 30000);

// Reads what has come on a non-blocking socket, waiting for something until the deadline:
// the count read, 0 at the end of the stream, -1 on failure, stop or time-out.
long RecvSome(int fd, void* data, size_t size, int stopFd, std::chrono::steady_clock::time_point deadline);

// Reads exactly size bytes; false on end of stream, failure, stop or time-out.
bool RecvExact(int fd, void* data, size_t size, int stopFd, int timeoutMs = 30000);

// Carries bytes both ways between a client and a target (non-blocking sockets) until both
// directions have ended, one side fails, or stop is triggered. With endWithTarget the relay
// also ends as soon as the target has sent everything (a forwarded request whose answer is
// complete when the target closes).
void Relay(int client, int target, int stopFd, bool endWithTarget = false);

// "host:port", with brackets around IPv6 addresses.
std::string JoinHostPort(const std::string& host, uint16_t port);

// The peer address of a connected socket; false when it has none.
bool PeerEndpoint(int fd, std::string& ip, uint16_t& port);

// Splits "host:port" or "[v6]:port"; false when the port is missing or not a number.
bool SplitHostPort(const std::string& text, std::string& host, uint16_t& port);

} // namespace velmor::standin
