#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/Pipes.h"

// Anonymous pipes for a child's standard input and output, with the child started on
// them: the parent writes the child's input and reads its output line by line. The
// child's standard error goes nowhere (its pair is never created).
class ProcessPipes final {
public:
    // Child id 0, every handle invalid, wait flag 1.
    ProcessPipes() = default;
    // As above, then CreatePipes(waitFlag).
    explicit ProcessPipes(int32_t waitFlag);
    ~ProcessPipes();
    ProcessPipes(const ProcessPipes&) = delete;
    ProcessPipes& operator=(const ProcessPipes&) = delete;

    // Creates the input and the output pair, first closing any handles still open; stores
    // the wait flag when one is given. True when both pairs exist.
    bool CreatePipes(std::optional<int32_t> waitFlag = std::nullopt);

    // Starts the child on the pipes (see platform::SplitCommandLine for how the command
    // line is read; no shell). A command line longer than 259 UTF-16 units, or one that is
    // not valid UTF-16, starts nothing. With wait flag 1 it returns only after the child
    // has ended. True when the child was started.
    bool Launch(const std::u16string& commandLine);

    // Reads the child's output one byte at a time up to and including the delimiter, the
    // end of the output, or capacity - 1 bytes, whichever comes first; the buffer then
    // holds those bytes and a terminating zero (it is left alone when nothing was read). A
    // longer line comes in pieces. The count of bytes read; 0 when the pipes are closed.
    size_t ReadLine(char* buffer, size_t capacity, char delimiter = '\n');

    // Writes every byte to the child's input unless a write fails (the child no longer
    // reads, say); the count written. 0 when the pipes are closed.
    size_t Write(const void* bytes, size_t length);

    // Closes every handle still open; any number of times.
    void Close();

    // Whether the child's input can still be written (and its output read).
    bool IsOpen() const { return inputWrite_ != platform::kInvalidPipeHandle; }

    // Id of the last child started; 0 before the first.
    int32_t ChildProcessId() const { return childId_; }

private:
    static constexpr size_t kCommandLineCapacity = 260;

    int32_t childId_ = 0;
    platform::PipeHandle inputRead_ = platform::kInvalidPipeHandle;
    platform::PipeHandle inputWrite_ = platform::kInvalidPipeHandle;
    platform::PipeHandle outputRead_ = platform::kInvalidPipeHandle;
    platform::PipeHandle outputWrite_ = platform::kInvalidPipeHandle;
    platform::PipeHandle errorRead_ = platform::kInvalidPipeHandle;
    platform::PipeHandle errorWrite_ = platform::kInvalidPipeHandle;
    int32_t waitFlag_ = 1;
};
