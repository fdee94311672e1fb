#include "core/ProcessPipes.h"

#include "platform/TextCodec.h"

ProcessPipes::ProcessPipes(int32_t waitFlag)
{
    CreatePipes(waitFlag);
}

ProcessPipes::~ProcessPipes()
{
    Close();
}

bool ProcessPipes::CreatePipes(std::optional<int32_t> waitFlag)
{
    if (waitFlag)
        waitFlag_ = *waitFlag;
    // Pipes made twice would otherwise leave the first ones open for good.
    Close();
    if (platform::CreateAnonymousPipe(inputRead_, inputWrite_) != 0)
        return false;
    if (platform::CreateAnonymousPipe(outputRead_, outputWrite_) != 0) {
        Close();
        return false;
    }
    return true;
}

bool ProcessPipes::Launch(const std::u16string& commandLine)
{
    // The buffer the command line was always copied into holds 260 units with its end.
    if (commandLine.size() >= kCommandLineCapacity)
        return false;
    std::string narrow;
    if (!platform::Utf16ToUtf8(commandLine, narrow))
        return false;

    int32_t pid = 0;
    if (platform::StartPipedProcess(narrow, inputRead_, outputWrite_, errorWrite_, pid) != 0)
        return false;
    childId_ = pid;
    // Only the child holds these ends now, so its end shows as the end of the output.
    platform::ClosePipeHandle(inputRead_);
    platform::ClosePipeHandle(outputWrite_);
    platform::ClosePipeHandle(errorWrite_);

    if (waitFlag_ == 1)
        platform::WaitForPipedProcess(pid);
    else
        platform::ReleasePipedProcess(pid);
    return true;
}

size_t ProcessPipes::ReadLine(char* buffer, size_t capacity, char delimiter)
{
    if (!IsOpen() || buffer == nullptr || capacity == 0)
        return 0;
    // A byte at a time: nothing after the delimiter may be taken from the pipe, since
    // nothing here keeps it for the next call.
    size_t count = 0;
    while (count + 1 < capacity) {
        char byte = 0;
        size_t got = 0;
        if (!platform::ReadPipe(outputRead_, &byte, 1, got) || got == 0)
            break;
        buffer[count++] = byte;
        if (byte == delimiter)
            break;
    }
    // Nothing read leaves the caller's buffer as it was.
    if (count > 0)
        buffer[count] = '\0';
    return count;
}

size_t ProcessPipes::Write(const void* bytes, size_t length)
{
    if (!IsOpen() || bytes == nullptr)
        return 0;
    const auto* data = static_cast<const char*>(bytes);
    size_t written = 0;
    while (written < length) {
        size_t count = 0;
        if (!platform::WritePipe(inputWrite_, data + written, length - written, count) || count == 0)
            break;
        written += count;
    }
    return written;
}

void ProcessPipes::Close()
{
    for (platform::PipeHandle* handle :
         {&inputRead_, &inputWrite_, &outputRead_, &outputWrite_, &errorRead_, &errorWrite_})
        platform::ClosePipeHandle(*handle);
}
