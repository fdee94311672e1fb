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

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int Listen(uint16_t port)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 64) != 0) {
        close(fd);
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
    const long first = std::strtol(argv[1], nullptr, 10);
    const long end = std::strtol(argv[2], nullptr, 10);
    const std::string record = argv[3];
    std::vector<pollfd> fds;
    for (long port = first; port < end && port <= 65535; ++port) {
        int fd = Listen(static_cast<uint16_t>(port));
        if (fd >= 0)
            fds.push_back({fd, POLLIN, 0});
    }
    const size_t listeners = fds.size();
    std::printf("holding %zu\n", listeners);
    std::fflush(stdout);
    for (;;) {
        if (poll(fds.data(), fds.size(), -1) < 0)
            continue;
        for (size_t i = 0; i < fds.size(); ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            if (i < listeners) {
                int client = accept4(fds[i].fd, nullptr, nullptr, SOCK_CLOEXEC);
                if (client >= 0) {
                    Record(record, "connection\n", 11);
                    fds.push_back({client, POLLIN, 0});
                }
                continue;
            }
            char buffer[4096];
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                Record(record, buffer, static_cast<size_t>(n));
            } else {
                close(fds[i].fd);
                fds.erase(fds.begin() + static_cast<long>(i));
                --i;
            }
        }
    }
}
