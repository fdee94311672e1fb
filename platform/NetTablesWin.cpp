#include "NetTables.h"

#include <algorithm>
#include <vector>

#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>

#include "WinText.h"

// The IP helper's TCP and UDP tables of both address families, every state counting.
namespace platform {

namespace {

// Calls a table function of the IP helper until its buffer is large enough. The table can
// grow between the calls on a busy machine, so the buffer gets room to spare.
template <typename Call>
bool ReadTable(std::vector<unsigned char>& buffer, Call call)
{
    DWORD size = 0;
    DWORD result = call(nullptr, &size);
    for (int attempt = 0; attempt < 10 && result == ERROR_INSUFFICIENT_BUFFER; ++attempt) {
        buffer.resize(size + size / 2 + 4096);
        size = static_cast<DWORD>(buffer.size());
        result = call(buffer.data(), &size);
    }
    if (result == ERROR_NO_DATA || (result == NO_ERROR && buffer.empty())) {
        buffer.clear();
        return true;
    }
    return result == NO_ERROR;
}

template <typename Table>
void AppendPorts(const std::vector<unsigned char>& buffer, std::vector<uint16_t>& ports)
{
    if (buffer.size() < sizeof(DWORD))
        return;
    const auto* table = reinterpret_cast<const Table*>(buffer.data());
    for (DWORD i = 0; i < table->dwNumEntries; ++i)
        ports.push_back(ntohs(static_cast<u_short>(table->table[i].dwLocalPort)));
}

// The tables without their owners: what a search for a free port needs. Wine finds each
// row's owner by reading the descriptors of every one of its processes, which takes seconds
// per call once a busy machine holds thousands of connections (TIME_WAIT ones too).
template <typename Table4, typename Table6, typename Read4, typename Read6>
bool ReadBothFamilies(Read4 read4, Read6 read6, std::vector<uint16_t>& ports)
{
    std::vector<unsigned char> v4, v6;
    if (!ReadTable(v4, [&](void* b, DWORD* s) { return read4(static_cast<Table4*>(b), s); })
        || !ReadTable(v6, [&](void* b, DWORD* s) { return read6(static_cast<Table6*>(b), s); }))
        return false;
    AppendPorts<Table4>(v4, ports);
    AppendPorts<Table6>(v6, ports);
    return true;
}

} // namespace

bool ReadTcpLocalPorts(std::vector<uint16_t>& ports)
{
    return ReadBothFamilies<MIB_TCPTABLE, MIB_TCP6TABLE>(
        [](MIB_TCPTABLE* table, DWORD* size) { return GetTcpTable(table, size, FALSE); },
        [](MIB_TCP6TABLE* table, DWORD* size) { return GetTcp6Table(table, size, FALSE); }, ports);
}

bool ReadUdpLocalPorts(std::vector<uint16_t>& ports)
{
    return ReadBothFamilies<MIB_UDPTABLE, MIB_UDP6TABLE>(
        [](MIB_UDPTABLE* table, DWORD* size) { return GetUdpTable(table, size, FALSE); },
        [](MIB_UDP6TABLE* table, DWORD* size) { return GetUdp6Table(table, size, FALSE); }, ports);
}

namespace {

// The owners of the listeners that take TCP connections to 127.0.0.1:port, one entry a
// listener; false when the tables cannot be read.
bool LoopbackListenerOwners(uint16_t port, std::vector<DWORD>& owners)
{
    std::vector<unsigned char> v4, v6;
    auto read = [](std::vector<unsigned char>& buffer, ULONG family) {
        return ReadTable(buffer, [&](void* b, DWORD* s) {
            return GetExtendedTcpTable(b, s, FALSE, family, TCP_TABLE_OWNER_PID_LISTENER, 0);
        });
    };
    if (!read(v4, AF_INET) || !read(v6, AF_INET6))
        return false;
    if (v4.size() >= sizeof(DWORD)) {
        const auto* table = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(v4.data());
        for (DWORD i = 0; i < table->dwNumEntries; ++i) {
            const MIB_TCPROW_OWNER_PID& row = table->table[i];
            const DWORD address = ntohl(row.dwLocalAddr);
            if (ntohs(static_cast<u_short>(row.dwLocalPort)) == port
                && (address == INADDR_LOOPBACK || address == INADDR_ANY))
                owners.push_back(row.dwOwningPid);
        }
    }
    if (v6.size() >= sizeof(DWORD)) {
        const auto* table = reinterpret_cast<const MIB_TCP6TABLE_OWNER_PID*>(v6.data());
        for (DWORD i = 0; i < table->dwNumEntries; ++i) {
            const MIB_TCP6ROW_OWNER_PID& row = table->table[i];
            static const UCHAR kAny[16] = {};
            if (ntohs(static_cast<u_short>(row.dwLocalPort)) == port
                && std::equal(row.ucLocalAddr, row.ucLocalAddr + 16, kAny))
                owners.push_back(row.dwOwningPid);
        }
    }
    return true;
}

std::string ProgramOfProcess(DWORD pid)
{
    std::string program;
    if (HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid)) {
        wchar_t path[MAX_PATH * 4];
        DWORD size = sizeof path / sizeof path[0];
        if (QueryFullProcessImageNameW(process, 0, path, &size))
            program = Utf8FromWide(std::wstring(path, size));
        CloseHandle(process);
    }
    return program;
}

} // namespace

bool ProcessOwnsLoopbackListener(uint32_t pid, uint16_t port)
{
    std::vector<DWORD> owners;
    if (pid == 0 || !LoopbackListenerOwners(port, owners))
        return false;
    // An owner of 0 is the idle process, which holds no socket on Windows: a table that says
    // so (Wine's) names no owners, and the check has nothing to go on but the listener.
    return !owners.empty()
        && std::all_of(owners.begin(), owners.end(), [pid](DWORD owner) { return owner == pid || owner == 0; });
}

std::vector<ListenerHolder> LoopbackListenerHolders(uint16_t port)
{
    std::vector<DWORD> owners;
    std::vector<ListenerHolder> holders;
    if (!LoopbackListenerOwners(port, owners))
        return holders;
    std::sort(owners.begin(), owners.end());
    owners.erase(std::unique(owners.begin(), owners.end()), owners.end());
    for (DWORD owner : owners)
        holders.push_back({owner, owner == 0 ? std::string() : ProgramOfProcess(owner)});
    return holders;
}

uint16_t LoopbackPortFromSystem()
{
    // Winsock for this socket alone: the caller may not have started it.
    WSADATA data{};
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0)
        return 0;
    const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) {
        WSACleanup();
        return 0;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof address;
    uint16_t port = 0;
    if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    closesocket(s);
    WSACleanup();
    return port;
}

// The tables come from the system here; there is no folder to read them from.
void SetNetTableFolder(std::string) {}

} // namespace platform
