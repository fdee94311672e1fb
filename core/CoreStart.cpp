// Starting the core under its core host and watching for its end.
#include "core/ClashConfig.h"

#include <algorithm>
#include <cstdio>

#include "app/App.h"
#include "app/FailureReport.h"
#include "app/Logger.h"
#include "app/NotifyEvents.h"
#include "app/Util.h"
#include "app/WrittenFiles.h"
#include "core/ProcessManager.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "platform/TextCodec.h"
#include "platform/WakeSignal.h"
#include "platform/WinError.h"

namespace {

constexpr char kSource[] = "CLashConfig";
// A core that ran less than this is waited for until its console has been seen.
constexpr int64_t kShortRunMs = 5000;
// How often a waiting watch looks whether its object is going away, when it has no
// wake-up descriptor to wait on.
constexpr int kWatchSliceMs = 200;
// The line numbers the reports of the core's unasked end carry: fixed, so that a report
// names the same place whatever this file's layout (the others give __LINE__).
constexpr int kCoreExitedReportLine = 588;
constexpr int kCoreExitLostReportLine = 586;

// The core's program in the "Assets" folder, by the system's file name for it.
constexpr char kCoreProgram[] = "syscode";

// How long a restart waits for the core it asked to stop before its launch is closed.
constexpr int kCoreStopWaitMs = 3000;

std::string CoreName(const std::u16string& executable)
{
    return "the core " + platform::Utf16ToUtf8Lossy(executable);
}

// The core's path and the system's reason, where the user looks first.
void LogCoreNotStarted(const std::u16string& executable, HRESULT failure)
{
    // A Windows error wrapped as an HRESULT reads as the error itself.
    const auto code = static_cast<uint32_t>(failure);
    const bool win32 = (code & 0xFFFF0000u) == 0x80070000u;
    std::string reason = win32 ? platform::WinErrorText(code & 0xFFFFu) : std::string();
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", code);
    LogWarning(CoreName(executable) + " could not be started: " + (reason.empty() ? std::string() : reason + " ") + "("
        + hex + ")");
}

std::string RunTime(int64_t ms)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(ms < 0 ? 0 : ms) / 1000.0);
    return text;
}

// "exit code 1", "killed by signal 11 (Segmentation fault)"; a Windows crash is an exit code
// such as 0xC0000005, which is given in hex as well.
std::string HowItEnded(const CoreExit& exit)
{
    if (exit.signal != 0)
        return "killed by signal " + std::to_string(exit.signal) + " (" + platform::SignalText(exit.signal) + ")";
    std::string text = "exit code " + std::to_string(exit.exitCode);
    if (exit.exitCode > 0xFFFF) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%08X", exit.exitCode);
        text += std::string(" (") + hex + ")";
    }
    return text;
}

} // namespace

void CLashConfig::StartCore()
{
    CProcessManager* manager = CProcessManager::getSingletonPtr();
    CApp* app = CApp::getSingletonPtr();
    if (!manager || !app)
        return;
    // One start at a time (the UI thread's, a connection worker's restart), and none over
    // a core that runs.
    std::lock_guard start(startLock_);
    if (startsRefused_ || manager->GetState() != CProcessManager::kIdle)
        return;
    // Only on the base configuration this object wrote: a file an earlier run left (a write
    // that failed, on a full disk say, leaves it in place) names that run's ports and
    // secret, which the page and the controller client would not match.
    if (GetControllerSecret().empty()) {
        LogWarning("the core is not started: this run could not write its base configuration");
        app->SetCoreRunning(false);
        return;
    }
    std::u16string executable;
    try {
        // The program's folder is the current directory from start-up on.
        std::u16string folder = Utf8ToWide(platform::CurrentDirectory());
        std::u16string assets = folder + PathSeparatorString() + u"Assets";
        executable = assets + PathSeparatorString() + platform::Utf8ToUtf16Lossy(platform::ProgramFileName(kCoreProgram));
        manager->SetPaths(executable, assets, app->GetConfigDir() + PathSeparatorString() + written_files::kBaseConfig);
    } catch (...) {
        ReportCaughtException(kSource, __LINE__);
        app->SetCoreRunning(false);
        return;
    }
    if (!manager->Start()) {
        // No core runs: a connect says so at once instead of waiting for a controller
        // nobody will open.
        app->SetCoreRunning(false);
        LogCoreNotStarted(executable, manager->LastStartFailure());
        return;
    }
    coreStartedMs_.store(platform::MonotonicMilliseconds());
    {
        std::lock_guard state(stateLock_);
        coreExecutable_ = executable;
    }
    ++launch_;
    app->SetCoreRunning(true);
    LogInfo(CoreName(executable) + " runs as process " + std::to_string(manager->GetCoreProcess().processId)
        + ", on the ports " + std::to_string(GetHttpPort()) + " (HTTP) and " + std::to_string(GetSocksPort())
        + " (SOCKS)");
    QueueExitWatch();
}

bool CLashConfig::RestartCore()
{
    CProcessManager* manager = CProcessManager::getSingletonPtr();
    if (!manager)
        return false;
    {
        std::lock_guard start(startLock_);
        manager->RequestStop();
        if (ProcessInformation core = manager->GetCoreProcess(); core.process)
            core.process->WaitForExit(kCoreStopWaitMs);
        manager->Close();
    }
    StartCore();
    return manager->GetState() == CProcessManager::kRunning;
}

void CLashConfig::RefuseStarts()
{
    std::lock_guard start(startLock_);
    startsRefused_ = true;
}

void CLashConfig::QueueExitWatch()
{
    auto* manager = CProcessManager::getSingletonPtr();
    const uint64_t launch = launch_;
    watchPool_->AddTask([this, launch](int64_t arg) { WatchCoreExit(arg, launch); }, reinterpret_cast<int64_t>(manager));
}

void CLashConfig::SetCoreEndedHandler(std::function<void()> handler)
{
    std::lock_guard lock(stateLock_);
    coreEnded_ = std::move(handler);
}

// Waits until one of the processes has ended; false when the object is going away first.
bool CLashConfig::WaitForEnd(const std::vector<int>& processes) const
{
    std::vector<int> fds = processes;
    if (watchWake_)
        fds.push_back(watchWake_->Descriptor());
    for (;;) {
        if (watchEnding_.load())
            return false;
        int which = platform::WaitAny(fds, watchWake_ ? -1 : kWatchSliceMs);
        if (which >= 0 && static_cast<size_t>(which) < processes.size())
            return !watchEnding_.load();
        if (which == -2)
            ThrowLastError(kSource, __LINE__);
    }
}

void CLashConfig::WatchCoreExit(int64_t managerAddress, uint64_t launch)
{
    auto* manager = reinterpret_cast<CProcessManager*>(managerAddress);
    if (!manager)
        return;
    // Our own copies: the handles stay valid even when the exit sequence closes the
    // manager while we wait.
    ProcessInformation core;
    ProcessInformation helper;
    std::string channel;
    std::u16string executable;
    int64_t startedMs = 0;
    {
        // A watch that comes to run only after a later start has nothing left to watch.
        std::lock_guard start(startLock_);
        if (launch != launch_)
            return;
        core = manager->GetCoreProcess();
        helper = manager->GetHelperProcess();
        channel = manager->GetConsoleChannel();
        startedMs = coreStartedMs_.load();
        std::lock_guard state(stateLock_);
        executable = coreExecutable_;
    }
    if (!core.process)
        return;
    // The core's end, or its core host's: a host that dies takes the core with it.
    std::vector<int> processes{core.process->Descriptor()};
    if (helper.process)
        processes.push_back(helper.process->Descriptor());
    if (!WaitForEnd(processes))
        return;
    int64_t runMs = platform::MonotonicMilliseconds() - startedMs;
    bool unasked = false;
    {
        // A restart has let this core go and started another: the manager, the core-running
        // flag and the event are the new launch's now.
        std::lock_guard start(startLock_);
        if (launch != launch_) {
            LogInfo(CoreName(executable) + " was stopped for a restart after " + RunTime(runMs));
            return;
        }
        unasked = manager->GetState() == CProcessManager::kRunning;
        // Before the core counts as not running: a connect that fails on the dying core
        // meets a connection that has already let go of it.
        std::function<void()> letGo;
        {
            std::lock_guard lock(stateLock_);
            letGo = coreEnded_;
        }
        if (unasked && letGo)
            letGo();
        if (CApp* app = CApp::getSingletonPtr())
            app->SetCoreRunning(false);
    }
    std::optional<CoreExit> exit = CProcessManager::QueryCoreExit(channel);
    if (exit)
        // The core host starts its clock only once it has seen the core go on, which on a
        // busy machine can be late: the longer of the two is the nearer.
        runMs = std::max(runMs, exit->runMilliseconds);
    if (!unasked) {
        // Stopped on purpose: no report, no event.
        LogInfo(CoreName(executable) + " was stopped as asked after " + RunTime(runMs)
            + (exit ? ": " + HowItEnded(*exit) : std::string()));
        return;
    }

    if (exit) {
        ReportFailure(kE_FAIL, kSource, kCoreExitedReportLine, "syscode.exe exited with code: %u", exit->exitCode);
        LogWarning(CoreName(executable) + " ended unasked after " + RunTime(runMs) + ": " + HowItEnded(*exit));
    } else {
        // The core host is gone (killed, say) and its account of the core with it: an
        // unasked end all the same, timed by our own clock.
        ReportFailure(HresultFromWin32(winerr::kInvalidHandle), kSource, kCoreExitLostReportLine, "the core's exit code is lost with its core host");
        LogWarning("the core host of " + CoreName(executable) + " ended unasked after " + RunTime(runMs)
            + ", and the core with it: how the core ended went with its core host");
    }
    if (runMs < kShortRunMs && helper.process) {
        // What a core that ended this soon wrote stays readable in its console until the
        // user has seen it there and pressed a key (or the job goes).
        LogWarning("the core ran less than " + RunTime(kShortRunMs) + ": it is started again once a key is pressed in "
            "its console, which keeps what it wrote (tray item \"显示控制台\")");
        if (!WaitForEnd({helper.process->Descriptor()}))
            return;
        LogInfo("the core's console was let go: the core is started again");
    }
    bool restart = false;
    {
        std::lock_guard start(startLock_);
        restart = launch == launch_ && manager->GetState() == CProcessManager::kRunning;
        if (restart)
            manager->Close();
    }
    if (restart)
        RaiseNotifyEvent<EventClashPreOceeQut>(200, u"");
}
