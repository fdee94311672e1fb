#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Local ports of every row of the system's TCP table (IPv4 rows and, since a listener on
// the IPv6 wildcard holds the IPv4 port too, IPv6 rows), every state counting; in the
// order the system lists them. False when the table cannot be read.
bool ReadTcpLocalPorts(std::vector<uint16_t>& ports);

// The same for the UDP table.
bool ReadUdpLocalPorts(std::vector<uint16_t>& ports);

// Whether the listeners that take TCP connections to 127.0.0.1:port (bound to that address,
// to the IPv4 or the IPv6 wildcard) are all sockets the process holds, and there is one.
// False when there is none, another process holds one, or the tables cannot be read.
bool ProcessOwnsLoopbackListener(uint32_t pid, uint16_t port);

// A process that holds a listener taking TCP connections to 127.0.0.1:port: its id and its
// program's path, each 0 or empty where the system does not show them to this user.
struct ListenerHolder {
    uint32_t pid = 0;
    std::string program;
};
// Every holder of such a listener on port, one for each process (one with pid 0 for the
// listeners whose process is not shown); empty when there is none or the tables cannot be read.
std::vector<ListenerHolder> LoopbackListenerHolders(uint16_t port);

// A TCP port on 127.0.0.1 that the system gives for the asking (a bind to port 0); the
// socket is closed again, so the port is free but not held. 0 when none could be had.
uint16_t LoopbackPortFromSystem();

// Where the tables are read from ("/proc/net"); tests point it elsewhere.
void SetNetTableFolder(std::string folder);

} // namespace platform
