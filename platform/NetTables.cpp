#include "NetTables.h"

#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

// Guards g_root, since SetNetTableFolder can replace it while another thread builds a table path.
std::mutex g_rootLock;
std::string g_root = "/proc/net";

std::string TablePath(const char* name)
{
    // The path is built under the lock so the caller gets a copy that stays valid.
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
    // The first line is the column header; a file without even that counts as unreadable.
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
            // Worked example: "0100007F:1F90" gives "1F90", which is 8080. Text that is not hex
            // makes stoul throw, and the row is skipped.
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
    // Only the IPv4 table must be readable; the IPv6 one may be missing.
    ReadTable(v6, found); // absent when the system has no IPv6
    // The caller's vector is replaced, not appended to, and it is left untouched when the IPv4
    // table fails.
    ports = std::move(found);
    return true;
}

// The kernel writes TCP states as hex, and LISTEN is state 10, which it writes as "0A".
constexpr char kListenState[] = "0A";

// Addresses, as the tables write them, at which a listener takes connections to 127.0.0.1.
bool TakesLoopback(const std::string& address)
{
    // Matched as exact text, so only the upper-case hex the kernel writes will match.
    return address == "0100007F" || address == "00000000" || address == "00000000000000000000000000000000"
        || address == "0000000000000000FFFF00000100007F";
}

// The socket inodes of the listeners on port that take connections to 127.0.0.1.
bool LoopbackListeners(const char* name, uint16_t port, std::set<std::string>& inodes)
{
    std::ifstream in(TablePath(name));
    if (!in)
        return false;
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::istringstream row(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
        // The inode is the tenth field, so rows with fewer fields are skipped.
        if (!(row >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode))
            continue;
        auto colon = local.rfind(':');
        if (state != kListenState || colon == std::string::npos)
            continue;
        // strtoul gives 0 on junk, which can only match a request for port 0.
        unsigned long rowPort = std::strtoul(local.c_str() + colon + 1, nullptr, 16);
        if (rowPort == port && TakesLoopback(local.substr(0, colon)))
            inodes.insert(inode);
    }
    return true;
}

} // namespace

bool ProcessOwnsLoopbackListener(uint32_t pid, uint16_t port)
{
    std::set<std::string> listeners;
    // A pid of 0 is never an owner. The IPv4 table must be readable; tcp6 only adds listeners when
    // present.
    if (pid == 0 || !LoopbackListeners("tcp", port, listeners))
        return false;
    LoopbackListeners("tcp6", port, listeners);
    if (listeners.empty())
        return false;
    std::error_code ec;
    const std::filesystem::path fds = "/proc/" + std::to_string(pid) + "/fd";
    try {
        // The error_code keeps a missing or unreadable fd folder from throwing; a failure while
        // iterating still throws and is caught below.
        for (const auto& entry : std::filesystem::directory_iterator(fds, ec)) {
            std::error_code linkEc;
            std::string target = std::filesystem::read_symlink(entry.path(), linkEc).string();
            if (!linkEc && target.rfind("socket:[", 0) == 0 && target.back() == ']')
                listeners.erase(target.substr(8, target.size() - 9));
        }
    } catch (const std::filesystem::filesystem_error&) {
        return false; // the process went while we looked
    }
    // True only if the folder was listed without error and every listener's inode turned up among
    // this process's descriptors.
    return !ec && listeners.empty();
}

std::vector<ListenerHolder> LoopbackListenerHolders(uint16_t port)
{
    std::set<std::string> listeners;
    if (!LoopbackListeners("tcp", port, listeners))
        return {};
    LoopbackListeners("tcp6", port, listeners);
    std::vector<ListenerHolder> holders;
    if (listeners.empty())
        return holders;
    std::error_code ec;
    for (const auto& process : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = process.path().filename().string();
        // Only all-digit entries of /proc are processes.
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        bool holds = false;
        std::error_code fdEc;
        for (const auto& fd : std::filesystem::directory_iterator(process.path() / "fd", fdEc)) {
            std::error_code linkEc;
            const std::string target = std::filesystem::read_symlink(fd.path(), linkEc).string();
            if (linkEc || target.rfind("socket:[", 0) != 0 || target.back() != ']')
                continue;
            // Erasing credits each inode to the first process found holding it, so a shared socket
            // is listed once.
            if (listeners.erase(target.substr(8, target.size() - 9)) > 0)
                holds = true;
        }
        if (holds) {
            std::error_code exeEc;
            holders.push_back({static_cast<uint32_t>(std::stoul(name)),
                std::filesystem::read_symlink(process.path() / "exe", exeEc).string()});
        }
        // Stops scanning once every listener has a holder.
        if (listeners.empty())
            break;
    }
    if (!listeners.empty())
        holders.push_back({}); // another user's process, which this one cannot look into
    return holders;
}

uint16_t LoopbackPortFromSystem()
{
    // Binding to port 0 on loopback lets the kernel choose a free port, which getsockname then
    // reads back.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    uint16_t port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    close(fd);
    return port;
}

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
