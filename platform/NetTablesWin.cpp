#include "NetTables.h"

#include <vector>

#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>

namespace platform {

namespace {

// Calls a table function of the IP helper until its buffer is large enough. The table can
// grow between the calls on a busy machine, so the buffer gets room to spare.
template <typename Call>
bool ReadTable(std::vector<unsigned char>& buffer, Call call)
{
    ULONG size = 0;
    DWORD result = call(nullptr, &size);
    for (int attempt = 0; attempt < 10 && result == ERROR_INSUFFICIENT_BUFFER; ++attempt) {
        buffer.resize(size + size / 2 + 4096);
        size = static_cast<ULONG>(buffer.size());
        result = call(buffer.data(), &size);
    }
    if (result == ERROR_NO_DATA || (result == NO_ERROR && size == 0)) {
        buffer.clear();
        return true;
    }
    return result == NO_ERROR;
}

template <typename Table>
void AppendPorts(const std::vector<unsigned char>& buffer, std::vector<uint16_t>& ports)
{
    if (buffer.empty())
        return;
    const auto* table = reinterpret_cast<const Table*>(buffer.data());
    for (DWORD i = 0; i < table->dwNumEntries; ++i)
        ports.push_back(ntohs(static_cast<u_short>(table->table[i].dwLocalPort)));
}

} // namespace

bool ReadTcpLocalPorts(std::vector<uint16_t>& ports)
{
    std::vector<unsigned char> v4, v6;
    bool ok = ReadTable(v4, [](void* b, ULONG* s) { return GetTcpTable(static_cast<PMIB_TCPTABLE>(b), s, FALSE); })
        && ReadTable(v6, [](void* b, ULONG* s) { return GetTcp6Table(static_cast<PMIB_TCP6TABLE>(b), s, FALSE); });
    if (!ok)
        return false;
    AppendPorts<MIB_TCPTABLE>(v4, ports);
    AppendPorts<MIB_TCP6TABLE>(v6, ports);
    return true;
}

bool ReadUdpLocalPorts(std::vector<uint16_t>& ports)
{
    std::vector<unsigned char> v4, v6;
    bool ok = ReadTable(v4, [](void* b, ULONG* s) { return GetUdpTable(static_cast<PMIB_UDPTABLE>(b), s, FALSE); })
        && ReadTable(v6, [](void* b, ULONG* s) { return GetUdp6Table(static_cast<PMIB_UDP6TABLE>(b), s, FALSE); });
    if (!ok)
        return false;
    AppendPorts<MIB_UDPTABLE>(v4, ports);
    AppendPorts<MIB_UDP6TABLE>(v6, ports);
    return true;
}

// The tables come from the system here; there is no folder to read them from.
void SetNetTableFolder(std::string) {}

} // namespace platform
