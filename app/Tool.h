#pragma once

#include <cstdint>
#include <vector>

#include "Singleton.h"

// Network start-up for the process and the search for local ports nothing uses.
class CTool final : public SSingleton<CTool> {
public:
    CTool();
    ~CTool() override;

    // Sorted local ports of the system's TCP (UDP) table; empty when it cannot be read.
    static std::vector<uint16_t> GetTcpPorts();
    static std::vector<uint16_t> GetUdpPorts();

    // The first port of [start, end), counted in 16 bits (65535 wraps to 0), that no TCP
    // endpoint uses; 0 when none is, when start equals end, or when the table is unreadable.
    static uint16_t FindFreeTcpPort(uint16_t start, uint16_t end);
    // The same, free of UDP endpoints too.
    static uint16_t FindFreePort(uint16_t start, uint16_t end);
};
