#include "ConsoleChannel.h"

#include <windows.h>

// The channel to a core host's console is not built here yet.
namespace platform {

uint32_t ConsoleChannelServer::Listen(const std::string&, std::unique_ptr<ConsoleChannelServer>&)
{
    return ERROR_NOT_SUPPORTED;
}

ConsoleChannelServer::~ConsoleChannelServer() = default;

int ConsoleChannelServer::Accept(std::string& request)
{
    request.clear();
    return -1;
}

void ConsoleChannelServer::Answer(int, const std::string&) {}

std::optional<std::string> ConsoleChannelRequest(const std::string&, const std::string&, int)
{
    return std::nullopt;
}

} // namespace platform
