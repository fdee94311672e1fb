/*
 * Reads the local ports of the system's TCP and UDP tables and searches a range for one that
 * appears in neither. SortedPorts reads a table through a platform function and sorts it, so
 * Contains can binary-search it. Search then walks candidates upward from start. The object itself
 * only brackets the process's socket start-up and cleanup.
 */
#include "Tool.h"

#include <algorithm>
#include <optional>

#include "platform/NetTables.h"
#include "platform/SystemInit.h"

namespace {

using PortReader = bool (*)(std::vector<uint16_t>&);

std::optional<std::vector<uint16_t>> SortedPorts(PortReader read)
{
    std::vector<uint16_t> ports;
    if (!read(ports))
        return std::nullopt;
    std::sort(ports.begin(), ports.end());
    return ports;
}

bool Contains(const std::vector<uint16_t>& sorted, uint16_t port)
{
    auto it = std::lower_bound(sorted.begin(), sorted.end(), port);
    return it != sorted.end() && *it == port;
}

uint16_t Search(uint16_t start, uint16_t end, bool udpToo)
{
    if (start == end)
        return 0;
    // An unreadable table would make every port look free; no port is the safer answer.
    auto tcp = SortedPorts(platform::ReadTcpLocalPorts);
    if (!tcp)
        return 0;
    std::optional<std::vector<uint16_t>> udp;
    if (udpToo) {
        udp = SortedPorts(platform::ReadUdpLocalPorts);
        if (!udp)
            return 0;
    }
    // Candidates step with 16-bit wrap: with start 65534 and end 2 it tries 65534, 65535, 0 and 1,
    // then gives 0. start itself is always tried first, even when it is past end.
    uint16_t candidate = start;
    while (Contains(*tcp, candidate) || (udp && Contains(*udp, candidate))) {
        candidate = static_cast<uint16_t>(candidate + 1);
        if (candidate == end)
            return 0;
    }
    return candidate;
}

} // namespace

CTool::CTool()
{
    // Socket start-up runs before Publish, so the object is reachable only once sockets work.
    platform::WinSockStartup();
    Publish(this);
}

CTool::~CTool()
{
    platform::WinSockCleanup();
}

std::vector<uint16_t> CTool::GetTcpPorts()
{
    // An unreadable table gives an empty list, the same as a table with no endpoints.
    return SortedPorts(platform::ReadTcpLocalPorts).value_or(std::vector<uint16_t>{});
}

std::vector<uint16_t> CTool::GetUdpPorts()
{
    return SortedPorts(platform::ReadUdpLocalPorts).value_or(std::vector<uint16_t>{});
}

uint16_t CTool::FindFreeTcpPort(uint16_t start, uint16_t end)
{
    return Search(start, end, false);
}

uint16_t CTool::FindFreePort(uint16_t start, uint16_t end)
{
    return Search(start, end, true);
}
