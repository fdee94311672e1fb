#include "NetTables.h"

#include <fstream>
#include <sstream>
#include <mutex>
#include <string>

namespace platform {

namespace {

std::mutex g_rootLock;
std::string g_root = "/proc/net";

std::string TablePath(const char* name)
{
    std::lock_guard lock(g_rootLock);
    return g_root + "/" + name;
}

// Rows look like "  0: 0100007F:1F90 00000000:0000 0A ...": the port is the hex after
// the colon of the second field.
bool ReadTable(const char* name, std::vector<uint16_t>& ports)
{
    std::ifstream in(TablePath(name));
    if (!in)
        return false;
    std::string line;
    if (!std::getline(in, line))
        return false;
    while (std::getline(in, line)) {
        std::istringstream row(line);
        std::string slot, local;
        if (!(row >> slot >> local))
            continue;
        auto colon = local.rfind(':');
        if (colon == std::string::npos)
            continue;
        try {
            unsigned long port = std::stoul(local.substr(colon + 1), nullptr, 16);
            if (port <= 0xFFFF)
                ports.push_back(static_cast<uint16_t>(port));
        } catch (const std::exception&) {
            continue;
        }
    }
    return true;
}

bool ReadBoth(const char* v4, const char* v6, std::vector<uint16_t>& ports)
{
    std::vector<uint16_t> found;
    if (!ReadTable(v4, found))
        return false;
    ReadTable(v6, found); // absent when the system has no IPv6
    ports = std::move(found);
    return true;
}

} // namespace

bool ReadTcpLocalPorts(std::vector<uint16_t>& ports)
{
    return ReadBoth("tcp", "tcp6", ports);
}

bool ReadUdpLocalPorts(std::vector<uint16_t>& ports)
{
    return ReadBoth("udp", "udp6", ports);
}

void SetNetTableFolder(std::string folder)
{
    std::lock_guard lock(g_rootLock);
    g_root = std::move(folder);
}

} // namespace platform
