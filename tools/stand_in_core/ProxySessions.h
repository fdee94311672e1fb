#pragma once

#include "CoreState.h"
#include "Net.h"

#include <cstdint>

namespace velmor::standin {

// What a proxied connection needs from the core.
struct SessionEnv {
    const CoreState* state = nullptr;
    int stopFd = -1;          // triggered at shutdown
    uint16_t inboundPort = 0;
};

// HTTP proxy: CONNECT tunnels and requests with an absolute http:// URI.
void ServeHttpProxy(Fd client, const SessionEnv& env);
// SOCKS5 without authentication, CONNECT only.
void ServeSocks5(Fd client, const SessionEnv& env);
// Either of the two, told apart by the first byte.
void ServeMixed(Fd client, const SessionEnv& env);

} // namespace velmor::standin
