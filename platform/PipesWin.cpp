#include "platform/Pipes.h"

#include <windows.h>

// Children on anonymous pipes are not built here yet: starting one reports
// ERROR_NOT_SUPPORTED.
namespace platform {

uint32_t CreateAnonymousPipe(PipeHandle& readEnd, PipeHandle& writeEnd)
{
    readEnd = writeEnd = kInvalidPipeHandle;
    return ERROR_NOT_SUPPORTED;
}

void ClosePipeHandle(PipeHandle& handle)
{
    handle = kInvalidPipeHandle;
}

bool ReadPipe(PipeHandle, void*, size_t, size_t& count)
{
    count = 0;
    return false;
}

bool WritePipe(PipeHandle, const void*, size_t, size_t& count)
{
    count = 0;
    return false;
}

uint32_t StartPipedProcess(std::string_view, PipeHandle, PipeHandle, PipeHandle, int32_t& pid)
{
    pid = 0;
    return ERROR_NOT_SUPPORTED;
}

int WaitForPipedProcess(int32_t)
{
    return -1;
}

void ReleasePipedProcess(int32_t) {}

} // namespace platform
