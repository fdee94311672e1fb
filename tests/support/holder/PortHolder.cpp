// Another local program on the ports the core wants: listens on 127.0.0.1 on every port of
// [first, end) it can bind, says "holding <count>" on standard output, then accepts every
// connection and appends what it receives to the record file ("connection" on a line of
// its own for each one accepted), until it is killed.
//
// velmor_port_holder <first> <end> <record file>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Sockets.h"

using namespace velmor::standin;

namespace {

int Listen(uint16_t port)
{
    int fd = OpenSocket(AF_INET, SOCK_STREAM, 0, false);
    if (fd < 0)
        return -1;
#ifdef _WIN32
    // Exclusive use, as a listener has it on Linux: no other socket may bind the port.
    SetSocketOption(fd, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, 1);
#endif
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 64) != 0) {
        CloseSocket(fd);
        return -1;
    }
    return fd;
}

void Record(const std::string& path, const char* bytes, size_t size)
{
    if (FILE* f = std::fopen(path.c_str(), "ab")) {
        std::fwrite(bytes, 1, size, f);
        std::fclose(f);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <first> <end> <record file>\n", argv[0]);
        return 2;
    }
#ifdef _WIN32
    WSADATA data{};
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0)
        return 1;
#endif
    const long first = std::strtol(argv[1], nullptr, 10);
    const long end = std::strtol(argv[2], nullptr, 10);
    const std::string record = argv[3];
    std::vector<pollfd> fds;
    for (long port = first; port < end && port <= 65535; ++port) {
        int fd = Listen(static_cast<uint16_t>(port));
        if (fd >= 0)
            fds.push_back(PollEntry(fd, POLLIN));
    }
    const size_t listeners = fds.size();
    std::printf("holding %zu\n", listeners);
    std::fflush(stdout);
    for (;;) {
        if (PollSockets(fds.data(), static_cast<unsigned long>(fds.size()), -1) < 0)
            continue;
        for (size_t i = 0; i < fds.size(); ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const int fd = static_cast<int>(fds[i].fd);
            if (i < listeners) {
                int client = AcceptSocket(fd);
                if (client >= 0) {
                    Record(record, "connection\n", 11);
                    fds.push_back(PollEntry(client, POLLIN));
                }
                continue;
            }
            char buffer[4096];
            const auto n = recv(fd, buffer, sizeof buffer, 0);
            if (n > 0) {
                Record(record, buffer, static_cast<size_t>(n));
            } else if (n == 0 || !WouldBlock(SocketError())) {
                CloseSocket(fd);
                fds.erase(fds.begin() + static_cast<long>(i));
                --i;
            }
        }
    }
}
