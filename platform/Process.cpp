#include "Process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Descriptors.h"
#include "WinError.h"

extern char** environ;

namespace platform {

namespace {

int PidfdOpen(pid_t pid)
{
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

// For each child not yet confirmed running its program: the read end of a close-on-exec
// pipe on which the child writes its errno when execve fails, and which closes unwritten
// when it succeeds.
std::mutex g_startReportsLock;
std::map<pid_t, int> g_startReports;

int TakeStartReport(pid_t pid)
{
    std::lock_guard lock(g_startReportsLock);
    auto found = g_startReports.find(pid);
    if (found == g_startReports.end())
        return -1;
    int fd = found->second;
    g_startReports.erase(found);
    return fd;
}

// In the child after fork: its errno on the report pipe, then the end a failed start has.
[[noreturn]] void FailInChild(int report)
{
    int err = errno;
    (void)!write(report, &err, sizeof err);
    _exit(127);
}

} // namespace

uint32_t ProcessHandle::Open(pid_t pid, bool ourChild, std::shared_ptr<ProcessHandle>& out)
{
    if (pid <= 0)
        return winerr::kInvalidParameter;
    int fd = PidfdOpen(pid);
    if (fd < 0)
        return errno == ESRCH ? winerr::kInvalidParameter : LastWinError();
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    out.reset(new ProcessHandle(pid, fd, ourChild));
    return 0;
}

ProcessHandle::~ProcessHandle()
{
    if (child_ && !status_)
        Reap(false);
    close(fd_);
}

bool ProcessHandle::WaitForExit(int timeoutMs) const
{
    return WaitAny({fd_}, timeoutMs) == 0;
}

void ProcessHandle::Terminate() const
{
    syscall(SYS_pidfd_send_signal, fd_, SIGKILL, nullptr, 0);
}

bool ProcessHandle::WaitForContinued(int timeoutMs)
{
    if (!child_)
        return false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        siginfo_t info {};
        int r = waitid(P_PIDFD, static_cast<id_t>(fd_), &info, WCONTINUED | WNOHANG);
        if (r == 0 && info.si_pid != 0 && info.si_code == CLD_CONTINUED)
            return true;
        if (r != 0 && errno != EINTR)
            return false;
        if (timeoutMs >= 0 && std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

std::optional<int> ProcessHandle::Reap(bool block)
{
    if (status_ || !child_)
        return status_;
    siginfo_t info {};
    int r;
    do {
        r = waitid(P_PIDFD, static_cast<id_t>(fd_), &info, WEXITED | (block ? 0 : WNOHANG));
    } while (r < 0 && errno == EINTR);
    if (r != 0 || info.si_pid == 0)
        return std::nullopt;
    if (int report = TakeStartReport(pid_); report >= 0)
        close(report); // nobody asked how its start went
    status_ = info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
    signal_ = info.si_code == CLD_EXITED ? 0 : info.si_status;
    return status_;
}

pid_t SpawnSuspended(const SpawnRequest& request, uint32_t& error)
{
    // Everything the child needs is built before the fork: after it, only calls that are
    // safe in a copy of a threaded process.
    std::vector<std::string> args{request.program};
    args.insert(args.end(), request.arguments.begin(), request.arguments.end());
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        std::string key = entry.substr(0, entry.find('='));
        if (!request.environment.count(key))
            envStrings.push_back(entry);
    }
    for (const auto& [k, v] : request.environment)
        envStrings.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& e : envStrings)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    // Descriptors are not inherited: everything above the standard three is closed in the
    // child. Where the system cannot close a range at once, one by one up to this.
    long openMax = sysconf(_SC_OPEN_MAX);
    const int highest = openMax > 0 && openMax < (1 << 20) ? static_cast<int>(openMax) : (1 << 20);

    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        error = LastWinError();
        return -1;
    }
    // Above the standard three, which the child may replace by its terminal.
    for (int& end : report) {
        if (end < 3) {
            int moved = fcntl(end, F_DUPFD_CLOEXEC, 3);
            close(end);
            end = moved;
        }
    }
    if (report[0] < 0 || report[1] < 0) {
        error = LastWinError();
        for (int end : report) {
            if (end >= 0)
                close(end);
        }
        return -1;
    }
    const pid_t parent = getpid();
    pid_t pid = fork();
    if (pid < 0) {
        error = LastWinError();
        close(report[0]);
        close(report[1]);
        return -1;
    }
    if (pid == 0) {
        close(report[0]);
        const int failed = report[1];
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT})
            signal(sig, SIG_DFL);
        if (request.dieWithParent) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent)
                _exit(127);
        }
        if (request.ownProcessGroup)
            setpgid(0, 0);
        if (request.newSessionOnTerminal) {
            setsid();
            int tty = open(request.terminal.c_str(), O_RDWR);
            if (tty < 0)
                FailInChild(failed);
            ioctl(tty, TIOCSCTTY, 0);
            dup2(tty, 0);
            dup2(tty, 1);
            dup2(tty, 2);
            if (tty > 2)
                close(tty);
        }
        // All but the report pipe, which closes by itself when the program runs.
        const auto below = static_cast<unsigned>(failed);
        if ((failed > 3 && syscall(SYS_close_range, 3U, below - 1, 0U) != 0)
            || syscall(SYS_close_range, below + 1, ~0U, 0U) != 0) {
            for (int fd = 3; fd < highest; ++fd) {
                if (fd != failed)
                    close(fd);
            }
        }
        raise(SIGSTOP);
        execve(request.program.c_str(), argv.data(), envp.data());
        FailInChild(failed);
    }
    close(report[1]);
    if (request.ownProcessGroup)
        setpgid(pid, pid); // both sides, so the group exists whoever runs first
    // Wait until it has stopped itself, so a Resume can never come too early.
    int status = 0;
    pid_t r;
    do {
        r = waitpid(pid, &status, WUNTRACED);
    } while (r < 0 && errno == EINTR);
    if (r != pid || !WIFSTOPPED(status)) {
        close(report[0]);
        error = winerr::kGenFailure;
        return -1;
    }
    {
        std::lock_guard lock(g_startReportsLock);
        g_startReports[pid] = report[0];
    }
    error = 0;
    return pid;
}

uint32_t WaitForProgramStart(pid_t pid)
{
    int report = TakeStartReport(pid);
    if (report < 0)
        return 0;
    int err = 0;
    ssize_t n;
    do {
        n = read(report, &err, sizeof err);
    } while (n < 0 && errno == EINTR);
    close(report);
    // Closed unwritten: the program runs (or the child was ended before it got so far,
    // which its exit status tells).
    return n == static_cast<ssize_t>(sizeof err) ? ErrnoToWinError(err) : 0;
}

bool Resume(pid_t pid)
{
    return pid > 0 && kill(pid, SIGCONT) == 0;
}

void KillProcessGroup(pid_t group)
{
    if (group > 0)
        kill(-group, SIGKILL);
}

int WaitReady(const std::vector<int>& descriptors, int timeoutMs, std::vector<int>& ready)
{
    ready.clear();
    std::vector<pollfd> fds;
    for (int fd : descriptors)
        fds.push_back({fd, POLLIN, 0});
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int wait = timeoutMs;
        if (timeoutMs >= 0) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            wait = left.count() > 0 ? static_cast<int>(left.count()) : 0;
        }
        int r = poll(fds.data(), fds.size(), wait);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return -2;
        if (r == 0)
            return -1;
        for (size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].revents != 0)
                ready.push_back(static_cast<int>(i));
        }
        return static_cast<int>(ready.size());
    }
}

int WaitAny(const std::vector<int>& descriptors, int timeoutMs)
{
    std::vector<int> ready;
    int r = WaitReady(descriptors, timeoutMs, ready);
    return r > 0 ? ready.front() : r;
}

uint32_t PseudoTerminal::Open(std::unique_ptr<PseudoTerminal>& out)
{
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0)
        return LastWinError();
    char name[128];
    if (grantpt(master) != 0 || unlockpt(master) != 0 || ptsname_r(master, name, sizeof name) != 0) {
        uint32_t err = LastWinError();
        close(master);
        return err;
    }
    out.reset(new PseudoTerminal(master, name));
    return 0;
}

PseudoTerminal::~PseudoTerminal()
{
    close(master_);
}

std::optional<std::string> PseudoTerminal::ReadAvailable()
{
    char buf[4096];
    ssize_t n = read(master_, buf, sizeof buf);
    if (n > 0)
        return std::string(buf, static_cast<size_t>(n));
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
        return std::string();
    return std::nullopt; // end of file, or EIO once the last program on it has gone
}

bool PseudoTerminal::Write(std::string_view bytes)
{
    return WriteAll(master_, bytes) == 0;
}

int PseudoTerminal::ShowDelayMs()
{
    return 0;
}

uint32_t CurrentProcessId()
{
    return static_cast<uint32_t>(getpid());
}

void IgnoreInterruptSignal()
{
    signal(SIGINT, SIG_IGN);
}

int64_t MonotonicMilliseconds()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

uint32_t ProgramFileError(const std::string& path)
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return LastWinError();
    // The system runs regular files only; a folder is refused as one without its run bit.
    if (!S_ISREG(st.st_mode))
        return winerr::kAccessDenied;
    return access(path.c_str(), X_OK) == 0 ? 0 : LastWinError();
}

std::string SignalText(int signal)
{
    const char* text = sigdescr_np(signal);
    return text ? std::string(text) : "signal " + std::to_string(signal);
}

std::string ProgramFileName(std::string_view name)
{
    return std::string(name);
}

} // namespace platform
