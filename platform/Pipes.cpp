#include "platform/Pipes.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/CommandLine.h"
#include "platform/WinError.h"

extern char** environ;

namespace platform {

namespace {

int Descriptor(PipeHandle handle)
{
    return static_cast<int>(handle);
}

// Owns what posix_spawn needs set up, whatever way StartPipedProcess leaves.
class SpawnSetup final {
public:
    SpawnSetup()
    {
        actionsReady_ = posix_spawn_file_actions_init(&actions_) == 0;
        attributesReady_ = posix_spawnattr_init(&attributes_) == 0;
    }
    ~SpawnSetup()
    {
        if (actionsReady_)
            posix_spawn_file_actions_destroy(&actions_);
        if (attributesReady_)
            posix_spawnattr_destroy(&attributes_);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    // 0 or an errno value.
    int Prepare(const PipeHandle (&streams)[3])
    {
        if (!actionsReady_ || !attributesReady_)
            return ENOMEM;
        for (int target = 0; target < 3; ++target) {
            const int fd = Descriptor(streams[target]);
            // dup2 onto the stream clears close-on-exec for the child's copy only.
            const int rc = streams[target] != kInvalidPipeHandle
                ? posix_spawn_file_actions_adddup2(&actions_, fd, target)
                : posix_spawn_file_actions_addopen(&actions_, target, "/dev/null", target == 0 ? O_RDONLY : O_WRONLY, 0);
            if (rc != 0)
                return rc;
        }
        // The child starts as a fresh program would: nothing blocked, and a write to a
        // closed pipe ends it as usual even when we ignore SIGPIPE.
        sigset_t none;
        sigemptyset(&none);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        if (int rc = posix_spawnattr_setsigmask(&attributes_, &none); rc != 0)
            return rc;
        if (int rc = posix_spawnattr_setsigdefault(&attributes_, &defaults); rc != 0)
            return rc;
        return posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }

    const posix_spawn_file_actions_t* Actions() const { return &actions_; }
    const posix_spawnattr_t* Attributes() const { return &attributes_; }

private:
    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attributes_;
    bool actionsReady_ = false;
    bool attributesReady_ = false;
};

} // namespace

uint32_t CreateAnonymousPipe(PipeHandle& readEnd, PipeHandle& writeEnd)
{
    readEnd = kInvalidPipeHandle;
    writeEnd = kInvalidPipeHandle;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return LastWinError();
    readEnd = fds[0];
    writeEnd = fds[1];
    return winerr::kSuccess;
}

void ClosePipeHandle(PipeHandle& handle)
{
    if (handle == kInvalidPipeHandle)
        return;
    // Linux releases the descriptor even when close reports EINTR; never retry.
    close(Descriptor(handle));
    handle = kInvalidPipeHandle;
}

bool ReadPipe(PipeHandle handle, void* buffer, size_t size, size_t& count)
{
    count = 0;
    if (handle == kInvalidPipeHandle)
        return false;
    ssize_t n;
    do {
        n = read(Descriptor(handle), buffer, size);
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        return false;
    count = static_cast<size_t>(n);
    return true;
}

bool WritePipe(PipeHandle handle, const void* data, size_t size, size_t& count)
{
    count = 0;
    if (handle == kInvalidPipeHandle)
        return false;

    // SIGPIPE is blocked for this thread during the write, and one that the write raised
    // is taken back before the mask is restored; a SIGPIPE pending from elsewhere stays.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    sigset_t previousMask;
    if (pthread_sigmask(SIG_BLOCK, &pipeSignal, &previousMask) != 0)
        return false;
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    const bool alreadyPending = sigismember(&pending, SIGPIPE) == 1;

    ssize_t n;
    do {
        n = write(Descriptor(handle), data, size);
    } while (n < 0 && errno == EINTR);
    const int error = errno;

    if (n < 0 && error == EPIPE && !alreadyPending) {
        const timespec noWait{};
        while (sigtimedwait(&pipeSignal, nullptr, &noWait) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);

    if (n < 0) {
        errno = error;
        return false;
    }
    count = static_cast<size_t>(n);
    return true;
}

uint32_t StartPipedProcess(std::string_view commandLine, PipeHandle stdIn, PipeHandle stdOut, PipeHandle stdErr,
                           int32_t& pid)
{
    pid = 0;
    std::vector<std::string> arguments = SplitCommandLine(commandLine);
    if (arguments.empty() || arguments.front().empty())
        return winerr::kFileNotFound;
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    SpawnSetup setup;
    const PipeHandle streams[3] = {stdIn, stdOut, stdErr};
    if (int rc = setup.Prepare(streams); rc != 0)
        return ErrnoToWinError(rc);
    pid_t child = 0;
    // posix_spawnp reports a program that could not be run (missing, not executable) here,
    // not as a child that exits with 127.
    const int rc = posix_spawnp(&child, argv.front(), setup.Actions(), setup.Attributes(), argv.data(), environ);
    if (rc != 0)
        return ErrnoToWinError(rc);
    pid = static_cast<int32_t>(child);
    return winerr::kSuccess;
}

int WaitForPipedProcess(int32_t pid)
{
    if (pid <= 0)
        return -1;
    int status = 0;
    pid_t rc;
    do {
        rc = waitpid(static_cast<pid_t>(pid), &status, 0);
    } while (rc < 0 && errno == EINTR);
    if (rc < 0)
        return -1;
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

void ReleasePipedProcess(int32_t pid)
{
    if (pid <= 0)
        return;
    try {
        std::thread([pid] { WaitForPipedProcess(pid); }).detach();
    } catch (const std::system_error&) {
        // No thread to spare: the ended child stays in the process table until we exit.
    }
}

} // namespace platform
