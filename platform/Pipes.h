#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Anonymous pipes and a child process on them, for a caller that speaks to the child
// through its standard streams. Errors are Windows error numbers (0: success).
namespace platform {

// Wide enough for a descriptor here and for a handle elsewhere.
using PipeHandle = intptr_t;
inline constexpr PipeHandle kInvalidPipeHandle = -1;

// A pipe of the system's default size. Both ends are closed on exec: a child started by
// StartPipedProcess gets its ends as its standard streams, and no other child (of this
// or of another thread) inherits either end, which would keep the pipe from ever
// reporting its end. Both stay invalid on failure.
uint32_t CreateAnonymousPipe(PipeHandle& readEnd, PipeHandle& writeEnd);

// Closes a valid handle and marks it invalid; an invalid one is left alone.
void ClosePipeHandle(PipeHandle& handle);

// Reads up to size bytes; false when the read failed. count 0 is the end of the stream
// (every write end closed).
bool ReadPipe(PipeHandle handle, void* buffer, size_t size, size_t& count);

// Writes up to size bytes; false when the write failed. A reader that has gone is a failed
// write (ERROR_BROKEN_PIPE), never a signal that ends the program.
bool WritePipe(PipeHandle handle, const void* data, size_t size, size_t& count);

// Starts the program the command line's first argument names (searched in PATH when it
// holds no "/") with stdIn, stdOut and stdErr as its standard streams; an invalid handle
// gives the stream /dev/null. The child gets our environment and current directory, an
// empty signal mask and SIGPIPE at its default. pid is the child's id on success; the
// error when the program could not be run (ERROR_FILE_NOT_FOUND for a missing program).
uint32_t StartPipedProcess(std::string_view commandLine, PipeHandle stdIn, PipeHandle stdOut, PipeHandle stdErr,
                           int32_t& pid);

// Waits without a time limit for our child to end and collects it; its exit code, or
// 128 + the signal that ended it; -1 when pid is not a child we may wait for.
int WaitForPipedProcess(int32_t pid);

// Gives up our wait on a child: its end is collected in the background, so an ended child
// leaves nothing behind in the process table.
void ReleasePipedProcess(int32_t pid);

} // namespace platform
