#include "ShellOpen.h"

#include "Pipes.h"

namespace platform {

namespace {

// The desktop's opener on the one argument; its end is collected in the background.
bool RunOpener(const std::string& target)
{
    int32_t pid = 0;
    // The checks leave a target without blanks or quotes: the command line is the opener
    // and the target, nothing else.
    if (StartPipedProcess("xdg-open " + target, kInvalidPipeHandle, kInvalidPipeHandle, kInvalidPipeHandle, pid) != 0)
        return false;
    ReleasePipedProcess(pid);
    return true;
}

} // namespace

bool OpenWebPage(const std::string& address)
{
    return IsWebPageAddress(address) && RunOpener(address);
}

bool OpenPageFile(const std::string& path)
{
    return IsPageFileName(path) && path.front() == '/' && RunOpener(path);
}

} // namespace platform
