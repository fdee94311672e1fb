/*
 * Starts a test's child program with fork and execv, sends its output to a private log file and
 * ties its life to the test process. running() caches the wait status in status_, and wait,
 * exitCode and the destructor all go through running(), so a child already reaped is not waited on
 * again. The destructor kills the child's group and the child itself, then removes the log.
 */
#include "ChildProcess.h"

#include "TempDir.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velmor::test {

namespace {
// Numbers the log files so each child of one test process gets its own file name.
int g_counter = 0;
}

ChildProcess::ChildProcess(std::vector<std::string> argv, Options options)
{
    RemoveLeftoversOfEndedTests();
    outputPath_ = TempBase() + "/" + TestFilePrefix("velmor-child-") + std::to_string(++g_counter) + ".log";
    // O_CLOEXEC closes this descriptor at exec; the child keeps the log only through its dup2
    // copies on standard output and error.
    int out = open(outputPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0)
        throw std::runtime_error("cannot create child output file");

    // The pointers point into argv, which the child uses, in its own copy, before the constructor
    // returns.
    std::vector<char*> args;
    for (auto& a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);

    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ < 0)
        throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        // The child goes with the test process however that ends (a crash, a sanitizer's
        // halt, ctest's kill at its time-out), not only through the destructor. The signal
        // follows the thread that forked: a child must be started on a thread that outlives it.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before prctl, the death signal would never come, so the child quits
        // at once.
        if (getppid() != parent)
            _exit(127);
        // Its own process group lets the destructor reach everything the child started with one
        // kill on -pid.
        setpgid(0, 0);
        dup2(out, 1);
        dup2(out, 2);
        int devnull = open("/dev/null", O_RDONLY);
        if (devnull >= 0)
            dup2(devnull, 0);
        // A failed chdir exits with 126 and a failed exec with 127, so exitCode can tell them
        // apart.
        if (!options.workDir.empty() && chdir(options.workDir.c_str()) != 0)
            _exit(126);
        for (const auto& name : options.unsetEnv)
            unsetenv(name.c_str());
        for (const auto& [k, v] : options.env)
            setenv(k.c_str(), v.c_str(), 1);
        execv(args[0], args.data());
        _exit(127);
    }
    // The parent's copy of the log descriptor is not needed, because output() reads the file by
    // its path.
    close(out);
}

ChildProcess::~ChildProcess()
{
    if (running()) {
        // The group is killed first, then the child itself, and wait reaps it within ten seconds.
        kill(-pid_, SIGKILL);
        kill(pid_, SIGKILL);
        wait(std::chrono::seconds(10));
    }
    unlink(outputPath_.c_str());
}

bool ChildProcess::running()
{
    if (status_)
        return false;
    int st = 0;
    pid_t r = waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
        status_ = st;
        return false;
    }
    // waitpid returning -1 also counts as not running, and status_ stays empty in that case.
    return r == 0;
}

void ChildProcess::signal(int sig)
{
    if (running())
        kill(pid_, sig);
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds timeout)
{
    WaitFor([this] { return !running(); }, timeout);
    return status_;
}

std::optional<int> ChildProcess::exitCode(std::chrono::milliseconds timeout)
{
    auto st = wait(timeout);
    if (!st)
        return std::nullopt;
    if (WIFEXITED(*st))
        return WEXITSTATUS(*st);
    // A signal end comes back negative, e.g. SIGKILL gives -9.
    if (WIFSIGNALED(*st))
        return -WTERMSIG(*st);
    return std::nullopt;
}

std::string ChildProcess::output() const
{
    return ReadFile(outputPath_);
}

} // namespace velmor::test
