#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace platform {

// A process we may wait on: a pidfd, readable once the process has ended. For our own
// child it also reaps it and gives its exit status.
class ProcessHandle final {
public:
    // Opens a handle on a running process; the error as a Windows error number.
    static uint32_t Open(pid_t pid, bool ourChild, std::shared_ptr<ProcessHandle>& out);
    ~ProcessHandle();
    ProcessHandle(const ProcessHandle&) = delete;
    ProcessHandle& operator=(const ProcessHandle&) = delete;

    int Descriptor() const { return fd_; }
    // Waits up to timeoutMs (-1: no limit); true once the process has ended.
    bool WaitForExit(int timeoutMs) const;
    // Ends the process at once, as SIGKILL does (its exit code then reads 128 + 9 on every
    // system). A polite stop is not this: the core is asked with a Ctrl+C on its console,
    // through its core host.
    void Terminate() const;
    // Our child only: true once a stopped child was let go on (SIGCONT) since the last ask;
    // waits up to timeoutMs.
    bool WaitForContinued(int timeoutMs);
    // Our child only: reaps it once it has ended (waiting when block is true) and gives
    // the exit code, or 128 + the signal that ended it.
    std::optional<int> Reap(bool block);
    // Once reaped: the signal that ended it, 0 when it exited (always 0 on Windows, where
    // a crash is an exit code).
    int EndSignal() const { return signal_; }

private:
    ProcessHandle(pid_t pid, int fd, bool child) : pid_(pid), fd_(fd), child_(child) {}
    pid_t pid_;
    int fd_;
    bool child_;
    std::optional<int> status_;
    int signal_ = 0;
};

// How a child starts: its program and arguments (no shell), extra environment, and what
// the layer sets up before the program runs.
struct SpawnRequest {
    std::string program;
    std::vector<std::string> arguments; // argv[1..]
    std::map<std::string, std::string> environment; // added to, or replacing, ours
    bool ownProcessGroup = false; // the child leads a group of its own (our "job")
    bool newSessionOnTerminal = false; // a session of its own with terminal as its console
    std::string terminal; // the terminal's device path when newSessionOnTerminal
    bool dieWithParent = true; // SIGKILL when the process that started it ends
};

// Starts a child stopped before its program runs ("created suspended"); Resume lets it
// go on. It inherits no descriptor but the standard three. The pid, or -1 with the Windows
// error in error.
pid_t SpawnSuspended(const SpawnRequest& request, uint32_t& error);
bool Resume(pid_t pid);
// After Resume: waits until the child runs its program. 0, or the Windows error of a
// program the system could not run (a file of another format or processor, a script
// whose interpreter is missing), the child then ending by itself. On Windows the program
// was loaded when it was created, so there is nothing left to wait for.
uint32_t WaitForProgramStart(pid_t pid);
// Ends every process of a group at once.
void KillProcessGroup(pid_t group);

// Waits until one of the descriptors is readable (or hung up); its index, -1 on time-out,
// -2 when the wait itself failed.
int WaitAny(const std::vector<int>& descriptors, int timeoutMs);
// The same, giving every descriptor that is ready (in their order); the count, -1 on
// time-out, -2 when the wait failed.
int WaitReady(const std::vector<int>& descriptors, int timeoutMs, std::vector<int>& ready);

// A pseudo-terminal: the master stays here, the slave's path goes to the child.
class PseudoTerminal final {
public:
    static uint32_t Open(std::unique_ptr<PseudoTerminal>& out);
    ~PseudoTerminal();
    int Master() const { return master_; }
    const std::string& SlavePath() const { return slave_; }
    // What the terminal's side wrote and is waiting (possibly nothing); nothing at all
    // (nullopt) once no program holds the terminal any more.
    std::optional<std::string> ReadAvailable();
    // Sends bytes as if typed on the terminal (0x03 is Ctrl+C).
    bool Write(std::string_view bytes);
    // How long after a write Master() may take to show it (0: at once).
    static int ShowDelayMs();

private:
    PseudoTerminal(int master, std::string slave) : master_(master), slave_(std::move(slave)) {}
    int master_;
    std::string slave_;
};

// This process's id.
uint32_t CurrentProcessId();
// Ctrl+C typed at the terminal this process was started from no longer ends it.
void IgnoreInterruptSignal();

// Monotonic milliseconds, for run times.
int64_t MonotonicMilliseconds();

// 0 when path names a file the system would run for us; else the system's reason as a
// Windows error (missing, a folder, no run bit: access denied). Whether its content is a
// program is seen only when it is started.
uint32_t ProgramFileError(const std::string& path);
// The file name of the program called name, as the system runs programs: the name itself,
// on Windows with ".exe".
std::string ProgramFileName(std::string_view name);

// The system's name for a signal, for the log ("Segmentation fault"); "signal <n>" where
// it has none.
std::string SignalText(int signal);

} // namespace platform
