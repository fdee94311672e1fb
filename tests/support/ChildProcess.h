#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

#include "BuildPaths.h"

namespace velmor::test {

// A real child process for tests: started from an argument vector (never a shell), with
// its standard output and error captured into a file, killed (SIGKILL) on destruction
// when it still runs. It is also killed when the test process ends without its destructor
// (a crash, a time-out's kill): on Linux in its own process group with whatever it started
// there, on Windows alone (see ChildProcessWin.cpp).
class ChildProcess final {
public:
    struct Options {
        std::string workDir;                      // empty: the test's current directory
        std::map<std::string, std::string> env;   // added to (or replacing) the test's environment
        std::vector<std::string> unsetEnv;
    };

    ChildProcess(std::vector<std::string> argv, Options options);
    explicit ChildProcess(std::vector<std::string> argv) : ChildProcess(std::move(argv), Options{}) {}
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    bool running();
    void signal(int sig);
    // Waits for the end; the raw wait status, or nullopt on time-out.
    std::optional<int> wait(std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // Exit code when it exited normally, -signal when a signal ended it, nullopt on time-out.
    std::optional<int> exitCode(std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // Everything the child wrote to standard output and error so far.
    std::string output() const;

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
    std::string outputPath_;
};

// Polls cond every 10 ms until it holds or the bound passes; true when it held.
bool WaitFor(const std::function<bool()>& cond, std::chrono::milliseconds bound = std::chrono::seconds(20));


// What the system adds to a program's name for its file.
#ifdef _WIN32
inline constexpr char kProgramSuffix[] = ".exe";
#else
inline constexpr char kProgramSuffix[] = "";
#endif

} // namespace velmor::test
