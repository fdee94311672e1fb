#pragma once

#include <cstdint>
#include <string>

namespace velmor::test {

// A plain TCP client on 127.0.0.1 that speaks the proxy protocols byte by byte, so the tests
// see exactly what the proxy sends back. Reads give up after 20 s instead of hanging.
class RawClient final {
public:
    explicit RawClient(uint16_t port);
    ~RawClient();
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool connected() const { return fd_ >= 0; }
    bool send(const std::string& bytes);
    // Reads up to and including the first "\r\n\r\n" (an HTTP head).
    std::string readHead();
    // Reads exactly n bytes; fewer when the connection ends first.
    std::string readExactly(size_t n);
    // Reads until the other side closes.
    std::string readToEnd();

    // SOCKS5: offers the given method; returns the method the proxy chose (-1 on failure).
    int socksGreet(uint8_t method = 0);
    // SOCKS5 CONNECT to a host name (type 3) or an IPv4 address (type 1); returns the
    // reply code (0 success), -1 when no reply came.
    int socksConnect(const std::string& host, uint16_t port, bool byName);

private:
    int fd_ = -1;
};

} // namespace velmor::test
