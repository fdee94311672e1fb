#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/Singleton.h"
#include "platform/WinError.h"

namespace platform {
class NamedEvent;
class ProcessHandle;
} // namespace platform

// A process as the manager keeps it. The handle stays valid for whoever holds a copy,
// also after the manager has closed its own: a watch waiting on it is never left with a
// handle closed under it.
struct ProcessInformation {
    std::shared_ptr<platform::ProcessHandle> process;
    std::shared_ptr<platform::ProcessHandle> thread; // one and the same here: a process is its main thread
    uint32_t processId = 0;
    uint32_t threadId = 0;
};

// How the core ended, as its core host saw it.
struct CoreExit {
    uint32_t exitCode = 0;
    int64_t runMilliseconds = 0;
    int signal = 0; // the signal that ended it; 0 when it exited
};

// Runs the proxy core under a core host: a second instance of the program started with
// "--pm=" and a fresh GUID, in a group of its own that ends with the program (our "job").
// The core host runs the core on a pseudo-terminal (its console), reports it through the
// shared block, turns each stop request into a Ctrl+C on the console, and serves the
// console's text to the program.
class CProcessManager final : public SSingleton<CProcessManager> {
public:
    enum State : int32_t { kIdle = 0, kRunning = 1, kStopRequested = 2 };

    CProcessManager();
    ~CProcessManager() override;

    void SetPaths(std::u16string executable, std::u16string home, std::u16string config);
    void SetConfig(std::u16string config);
    // The file started as the core host (the program itself; empty: our own file).
    void SetModule(std::string modulePath);
    void BuildCommandLine();
    std::u16string CommandLine() const;

    bool Start();
    // Why the last Start gave false (an HRESULT); 0 after a Start that succeeded.
    HRESULT LastStartFailure() const { return lastStartFailure_.load(); }
    void RequestStop();
    void Close();
    int32_t GetState() const { return state_.load(); }
    ProcessInformation GetHelperProcess() const;
    ProcessInformation GetCoreProcess() const;
    // Identifies the core's console as the core host reported it (platform/ConsoleWindow.h):
    // its window where the system gives it one, else the core host's process id; 0 when none.
    uint64_t GetCoreConsoleWindow() const;
    // Where the console's channel listens (see platform/ConsoleChannel.h); empty when none.
    std::string GetConsoleChannel() const;
    // The core's exit code and run time, asked of its core host once the core has ended.
    std::optional<CoreExit> QueryCoreExit() const;
    // The same asked through a console channel of the launch (GetConsoleChannel), also
    // when the manager has gone on to another launch since.
    static std::optional<CoreExit> QueryCoreExit(const std::string& channel);

    // The whole life of a core host; the result is its exit code.
    static int32_t RunCoreHost(std::u16string_view arguments);
    // For a core host started by hand: prepares the shared block and event, prints the
    // block's name and waits for the core host's report.
    void StartInConsole();

private:
    void ReleaseLaunch();

    std::atomic<int32_t> state_{kIdle};
    std::atomic<HRESULT> lastStartFailure_{0};
    mutable std::mutex lock_;
    std::u16string executable_;
    std::u16string home_;
    std::u16string config_;
    std::u16string commandLine_;
    int32_t job_ = 0; // the core host's process group; 0 when none
    ProcessInformation helper_;
    ProcessInformation core_;
    uint64_t consoleWindow_ = 0;
    std::string guid_;
    std::unique_ptr<platform::NamedEvent> stopEvent_;
    std::string module_;
};

// At start-up, before anything of this run exists: what an earlier run that was killed left
// behind goes (the desktop proxy it set, the runtime files of its core hosts); anything
// of the user's own, or of a run that still lives, stays.
void CleanUpAfterEarlierRun();

// The full path of a module's file (empty: the program's own).
std::u16string GetModulePath(const std::string& module = {});

// The arguments of the core's command line (as BuildCommandLine writes it) the way the
// core host reads it: blank-separated, a double quote runs to the next one, nothing inside
// is escaped, so a path's backslashes stay as they are. Not the C runtime's rules of
// platform::SplitCommandLine, which take a backslash before a quote as an escape.
std::vector<std::u16string> SplitCoreCommandLine(std::u16string_view line);
