#pragma once

#include <cstdint>

namespace velmor::test {

// A TCP socket listening on 127.0.0.1 (or on the IPv6 wildcard), held until destruction.
class ListeningSocket final {
public:
    explicit ListeningSocket(uint16_t port = 0, bool ipv6Any = false);
    ~ListeningSocket();
    ListeningSocket(const ListeningSocket&) = delete;
    ListeningSocket& operator=(const ListeningSocket&) = delete;
    bool ok() const { return fd_ >= 0; }
    uint16_t port() const { return port_; }

private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

// A UDP socket bound to 127.0.0.1 (port 0: the system's pick), held until destruction.
class BoundUdpSocket final {
public:
    explicit BoundUdpSocket(uint16_t port = 0);
    ~BoundUdpSocket();
    BoundUdpSocket(const BoundUdpSocket&) = delete;
    BoundUdpSocket& operator=(const BoundUdpSocket&) = delete;
    bool ok() const { return fd_ >= 0; }
    uint16_t port() const { return port_; }

private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

// A port on 127.0.0.1 that was free a moment ago (the kernel's pick for port 0).
uint16_t PickFreePort();

// True when a TCP connection to 127.0.0.1:port is accepted.
bool CanConnect(uint16_t port);

} // namespace velmor::test
