#pragma once

#include <memory>
#include <optional>
#include <string>

namespace platform {

// The channel through which the program reaches the console of a core host: a Unix socket
// in the private runtime folder. One request per connection, a line each way:
//   "output <offset>\n"  → "<next offset>\n" and the console text from offset on
//   "key <hex bytes>\n"  → "ok\n" (the bytes go to the console as typed keys)
//   "status\n"           → "running\n" or "exited <code> <milliseconds> <signal>\n" (signal 0: it exited)
// Where the console channel of the launch named by guid listens: "velmor.<guid>C" in the
// private runtime folder (RuntimePath in LaunchNames.h). The core host listens there, the
// program asks there.
std::string ConsoleChannelPath(const std::string& guid);

class ConsoleChannelServer final {
public:
    static uint32_t Listen(const std::string& path, std::unique_ptr<ConsoleChannelServer>& out);
    ~ConsoleChannelServer();
    int Descriptor() const { return fd_; }
    // Takes one waiting connection: its request line (empty when none came in time) and a
    // descriptor to answer on (-1 when there was nothing to take).
    int Accept(std::string& request);
    static void Answer(int client, const std::string& reply);

private:
    ConsoleChannelServer(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    int fd_;
    std::string path_;
};

// Takes the name of a channel away (a socket file of ours only), for a server that was
// ended before it could.
void RemoveConsoleChannel(const std::string& path);

// One request; nothing when the channel cannot be reached or does not answer in time.
std::optional<std::string> ConsoleChannelRequest(const std::string& path, const std::string& request, int timeoutMs = 3000);

} // namespace platform
