// Starting the core under its core host and watching for its end.
#include "core/ClashConfig.h"

#include "app/App.h"
#include "app/FailureReport.h"
#include "app/NotifyEvents.h"
#include "app/Util.h"
#include "core/ProcessManager.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "platform/WinError.h"

namespace {

constexpr char kSource[] = "CLashConfig";
// A core that ran less than this is waited for until its console has been seen.
constexpr int64_t kShortRunMs = 5000;
// How often a waiting watch looks whether its object is going away.
constexpr int kWatchSliceMs = 200;

} // namespace

void CLashConfig::StartCore()
{
    CProcessManager* manager = CProcessManager::getSingletonPtr();
    CApp* app = CApp::getSingletonPtr();
    if (!manager || !app)
        return;
    try {
        // The program's folder is the current directory from start-up on.
        std::u16string folder = Utf8ToWide(platform::CurrentDirectory());
        std::u16string assets = folder + PathSeparatorString() + u"Assets";
        manager->SetPaths(assets + PathSeparatorString() + u"syscode", assets,
            app->GetConfigDir() + PathSeparatorString() + u"config_info.yaml");
    } catch (...) {
        ReportCaughtException(kSource, __LINE__);
        return;
    }
    if (!manager->Start())
        return;
    app->SetCoreRunning(true);
    QueueExitWatch();
}

void CLashConfig::QueueExitWatch()
{
    auto* manager = CProcessManager::getSingletonPtr();
    watchPool_->AddTask([this](int64_t arg) { WatchCoreExit(arg); }, reinterpret_cast<int64_t>(manager));
}

void CLashConfig::WatchCoreExit(int64_t managerAddress)
{
    auto* manager = reinterpret_cast<CProcessManager*>(managerAddress);
    if (!manager)
        return;
    // Our own copies: the handles stay valid even when the exit sequence closes the
    // manager while we wait.
    ProcessInformation core = manager->GetCoreProcess();
    ProcessInformation helper = manager->GetHelperProcess();
    if (!core.process)
        return;
    while (!core.process->WaitForExit(kWatchSliceMs)) {
        if (watchEnding_.load())
            return;
    }
    if (CApp* app = CApp::getSingletonPtr())
        app->SetCoreRunning(false);
    if (manager->GetState() != CProcessManager::kRunning)
        return; // stopped on purpose: no report, no event

    std::optional<CoreExit> exit = manager->QueryCoreExit();
    if (!exit)
        ThrowWin32(winerr::kInvalidHandle, kSource, 586);
    ReportFailure(kE_FAIL, kSource, 588, "syscode.exe exited with code: %u", exit->exitCode);
    if (exit->runMilliseconds < kShortRunMs && helper.process) {
        // What a core that ended this soon wrote stays readable in its console until the
        // user has seen it there and pressed a key (or the job goes).
        while (!helper.process->WaitForExit(kWatchSliceMs)) {
            if (watchEnding_.load())
                return;
        }
    }
    if (manager->GetState() == CProcessManager::kRunning) {
        manager->Close();
        RaiseNotifyEvent<EventClashPreOceeQut>(200, u"");
    }
}
