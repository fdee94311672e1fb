#include "ProcessManager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/App.h"
#include "app/Entry.h"
#include "app/FailureReport.h"
#include "core/CoreHostBlock.h"
#include "core/SystemProxy.h"
#include "platform/AppIdentity.h"
#include "platform/ConsoleChannel.h"
#include "platform/CoreHostIpc.h"
#include "platform/FileSystem.h"
#include "platform/LaunchNames.h"
#include "platform/PathList.h"
#include "platform/Process.h"
#include "platform/TerminationSignals.h"
#include "platform/TextCodec.h"
#include "platform/WinError.h"

namespace {

constexpr char kSource[] = "CProcessManager";
// The folders besides its home folder from which a current core loads configuration files.
constexpr char kCoreSafePathsVariable[] = "SAFE_PATHS";
constexpr HRESULT kE_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);

std::u16string FileNameOf(const std::u16string& path)
{
    size_t slash = path.find_last_of(u"/\\");
    return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

// How long a core host that did not answer may take to end before it counts as running.
constexpr int kHostEndMs = 3000;
// How long a core host may take to report its core, far beyond what a start takes on a
// loaded machine; and how often the wait looks whether the program is asked to end.
constexpr int kHostReportMs = 60000;
constexpr int kHostReportSliceMs = 200;

// Waits for the core host's report or its end (the index of the descriptor, as WaitAny).
// A core host that never reports must not hold the program: the wait gives up (-1) at the
// bound, or at once when the program is asked to end, whose orderly exit runs on this
// same thread once the start has failed.
int WaitForReport(const std::vector<int>& descriptors)
{
    for (int waited = 0; waited < kHostReportMs; waited += kHostReportSliceMs) {
        const int which = platform::WaitAny(descriptors, kHostReportSliceMs);
        if (which != -1 || platform::TerminationSignals::Requested())
            return which;
    }
    return -1;
}

// Why a core host ended during a start. The exit status carries only a byte; a core host
// that failed leaves its whole HRESULT at the start of the block.
HRESULT CoreHostFailure(platform::ProcessHandle& host, const platform::SharedBlock& block)
{
    std::optional<int> status = host.Reap(true);
    if (!status)
        ThrowLastError(kSource, 292);
    HRESULT left = DecodeCoreHostFailure(block.Data());
    return Failed(left) ? left : (*status != 0 ? HresultFromWin32(static_cast<uint32_t>(*status)) : kE_UNEXPECTED);
}

// The lines the reports of a launch's steps carry, the core host's start's and the console
// start's each their own.
struct LaunchLines {
    int noGuid;
    int guidLength;
    int blockFailed;
    int blockTaken;
    int eventFailed;
    int eventTaken;
    int coreNotOpened;
};
constexpr LaunchLines kStartLines{201, 202, 208, 210, 218, 220, 280};
constexpr LaunchLines kConsoleStartLines{97, 98, 109, 111, 119, 121, 151};

// What a launch and its core host meet by: the GUID, the shared block that holds what the
// core host is to start (and later its report) and the event it signals.
struct Launch {
    std::string guid;
    std::unique_ptr<platform::SharedBlock> block;
    std::unique_ptr<platform::NamedEvent> event;

    // Made, with the block holding the core's executable and command line.
    void Create(const CoreHostBlock& what, const LaunchLines& lines)
    {
        guid = platform::NewGuidText();
        if (guid.empty())
            ThrowIfFailed(kE_FAIL, kSource, lines.noGuid);
        if (guid.size() != platform::kLaunchGuidLength)
            ThrowIfFailed(kE_OUTOFMEMORY, kSource, lines.guidLength);
        if (uint32_t err = platform::SharedBlock::Create(platform::LaunchName(guid, platform::LaunchObject::kBlock), what.Size(), block))
            ThrowWin32(err, kSource, err == winerr::kAlreadyExists ? lines.blockTaken : lines.blockFailed);
        if (uint32_t err = platform::NamedEvent::Create(platform::LaunchName(guid, platform::LaunchObject::kEvent), event))
            ThrowWin32(err, kSource, err == winerr::kAlreadyExists ? lines.eventTaken : lines.eventFailed);
        what.Encode(block->Data());
    }

    // The core the core host reported in the block: its process (opened), its main thread
    // and the console it runs on.
    void TakeReport(const LaunchLines& lines, ProcessInformation& core, uint64_t& consoleWindow) const
    {
        const CoreHostReport report = CoreHostReport::Decode(block->Data());
        auto corePid = static_cast<pid_t>(report.processId);
        if (uint32_t err = platform::ProcessHandle::Open(corePid, false, core.process))
            ThrowWin32(err, kSource, lines.coreNotOpened);
        core.thread = core.process;
        core.processId = static_cast<uint32_t>(corePid);
        core.threadId = report.threadId;
        consoleWindow = report.consoleWindow;
    }

    // Both sides hold what they need, or the launch failed: the names go.
    void Unlink() const
    {
        if (block)
            block->Unlink();
        if (event)
            event->Unlink();
    }
};

} // namespace

void CleanUpAfterEarlierRun()
{
    ClearSystemProxy();
    platform::RemoveLeftoversOfEndedRuns();
}

std::u16string GetModulePath(const std::string& module)
{
    return platform::Utf8ToUtf16Lossy(module.empty() ? platform::ModulePath() : module);
}

std::vector<std::u16string> SplitCoreCommandLine(std::u16string_view line)
{
    std::vector<std::u16string> args;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == u' ')
            ++i;
        if (i >= line.size())
            break;
        std::u16string arg;
        while (i < line.size() && line[i] != u' ') {
            if (line[i] == u'"') {
                size_t close = line.find(u'"', i + 1);
                size_t end = close == std::u16string_view::npos ? line.size() : close;
                arg.append(line.substr(i + 1, end - i - 1));
                i = close == std::u16string_view::npos ? line.size() : close + 1;
            } else {
                arg.push_back(line[i++]);
            }
        }
        args.push_back(std::move(arg));
    }
    return args;
}

CProcessManager::CProcessManager()
{
    Publish(this);
}

CProcessManager::~CProcessManager()
{
    std::lock_guard lock(lock_);
    ReleaseLaunch();
}

void CProcessManager::SetPaths(std::u16string executable, std::u16string home, std::u16string config)
{
    {
        std::lock_guard lock(lock_);
        executable_ = std::move(executable);
        home_ = std::move(home);
        config_ = std::move(config);
    }
    BuildCommandLine();
}

void CProcessManager::SetConfig(std::u16string config)
{
    {
        std::lock_guard lock(lock_);
        config_ = std::move(config);
    }
    BuildCommandLine();
}

void CProcessManager::SetModule(std::string modulePath)
{
    std::lock_guard lock(lock_);
    module_ = std::move(modulePath);
}

void CProcessManager::BuildCommandLine()
{
    std::lock_guard lock(lock_);
    // Named first: GCC 12 at -O3 takes the operator+ on the temporary for an overlapping copy
    // (-Wrestrict, a false warning) in the Windows build.
    const std::u16string program = FileNameOf(executable_);
    std::u16string line = u"\"" + program + u"\"";
    if (!home_.empty())
        line += u" -d \"" + home_ + u"\"";
    if (!config_.empty())
        line += u" -f \"" + config_ + u"\"";
    commandLine_ = std::move(line);
}

std::u16string CProcessManager::CommandLine() const
{
    std::lock_guard lock(lock_);
    return commandLine_;
}

ProcessInformation CProcessManager::GetHelperProcess() const
{
    std::lock_guard lock(lock_);
    return helper_;
}

ProcessInformation CProcessManager::GetCoreProcess() const
{
    std::lock_guard lock(lock_);
    return core_;
}

uint64_t CProcessManager::GetCoreConsoleWindow() const
{
    std::lock_guard lock(lock_);
    return consoleWindow_;
}

std::string CProcessManager::GetConsoleChannel() const
{
    std::lock_guard lock(lock_);
    if (guid_.empty() || consoleWindow_ == 0)
        return {};
    return platform::ConsoleChannelPath(guid_);
}

std::optional<CoreExit> CProcessManager::QueryCoreExit() const
{
    return QueryCoreExit(GetConsoleChannel());
}

std::optional<CoreExit> CProcessManager::QueryCoreExit(const std::string& channel)
{
    if (channel.empty())
        return std::nullopt;
    auto reply = platform::ConsoleChannelRequest(channel, "status");
    unsigned long long code = 0;
    long long ms = 0;
    int signal = 0;
    if (!reply || std::sscanf(reply->c_str(), "exited %llu %lld %d", &code, &ms, &signal) != 3)
        return std::nullopt;
    return CoreExit{static_cast<uint32_t>(code), ms, signal};
}

// Ends the launch: the group of the core host (our job) and the core go, every handle of
// ours is let go. Copies held by a watch stay valid until it lets them go.
void CProcessManager::ReleaseLaunch()
{
    if (job_ > 0)
        platform::KillProcessGroup(job_);
    if (core_.process)
        core_.process->Terminate();
    if (helper_.process)
        helper_.process->Reap(true);
    // The core host had no time to take its console channel's name away with it.
    if (!guid_.empty())
        platform::RemoveConsoleChannel(platform::ConsoleChannelPath(guid_));
    guid_.clear();
    job_ = 0;
    helper_ = {};
    core_ = {};
    consoleWindow_ = 0;
    stopEvent_.reset();
}

bool CProcessManager::Start()
{
    if (state_.load() != kIdle)
        return false;
    std::lock_guard lock(lock_);
    Launch launch;
    try {
        ReleaseLaunch();
        launch.Create({executable_, commandLine_}, kStartLines);

        if (platform::AppUserModelId().empty())
            ThrowWin32(winerr::kNotFound, kSource, 245);

        platform::SpawnRequest request;
        request.program = platform::Utf16ToUtf8Lossy(GetModulePath(module_));
        request.arguments = {"--pm=" + launch.guid};
        if (CApp* app = CApp::getSingletonPtr()) {
            request.environment[kDataDirVariable] = platform::Utf16ToUtf8Lossy(app->GetDataDir());
            // The core host hands its environment on to the core. A current core loads files
            // only below its home folder ("Assets") or a folder of SAFE_PATHS; ours lie in
            // the configuration folder.
            request.environment[kCoreSafePathsVariable] = platform::PathListWith(
                kCoreSafePathsVariable, platform::Utf16ToUtf8Lossy(app->GetConfigDir()));
        }
        request.environment[platform::kRuntimeDirVariable] = platform::PrivateRuntimeDir();
        request.ownProcessGroup = true;
        uint32_t err = 0;
        pid_t host = platform::SpawnSuspended(request, err);
        if (host < 0)
            ThrowWin32(err, kSource, 262);
        job_ = host;
        if (uint32_t openErr = platform::ProcessHandle::Open(host, true, helper_.process)) {
            platform::KillProcessGroup(host);
            ThrowWin32(openErr, kSource, 266);
        }
        helper_.thread = helper_.process;
        helper_.processId = helper_.threadId = static_cast<uint32_t>(host);
        if (!platform::Resume(host))
            ThrowLastError(kSource, 267);
        if (uint32_t startErr = platform::WaitForProgramStart(host))
            ThrowWin32(startErr, kSource, 268);

        int which = WaitForReport({launch.event->Descriptor(), helper_.process->Descriptor()});
        if (which == 0 && launch.event->TryConsume()) {
            launch.TakeReport(kStartLines, core_, consoleWindow_);
        } else if (which == 1) {
            ThrowIfFailed(CoreHostFailure(*helper_.process, *launch.block), kSource, 295);
        } else {
            ThrowWin32(which == -1 ? winerr::kTimeout : platform::LastWinError(), kSource, 302);
        }

        guid_ = launch.guid;
        platform::Resume(static_cast<pid_t>(core_.processId));
        // The core host answers once the core runs its program; a core the system could
        // not run ends the core host with the reason instead.
        const std::string channel = platform::ConsoleChannelPath(launch.guid);
        if (!platform::ConsoleChannelRequest(channel, "status") && helper_.process->WaitForExit(kHostEndMs))
            ThrowIfFailed(CoreHostFailure(*helper_.process, *launch.block), kSource, 300);
        launch.Unlink();
        stopEvent_ = std::move(launch.event);
        state_.store(kRunning);
        lastStartFailure_.store(0);
        return true;
    } catch (...) {
        lastStartFailure_.store(ReportCaughtException(kSource, 315));
        ReleaseLaunch();
        launch.Unlink();
        return false;
    }
}

void CProcessManager::RequestStop()
{
    int32_t running = kRunning;
    if (!state_.compare_exchange_strong(running, kStopRequested))
        return;
    std::lock_guard lock(lock_);
    if (stopEvent_)
        stopEvent_->Signal();
}

void CProcessManager::Close()
{
    if (state_.exchange(kIdle) == kIdle)
        return;
    std::lock_guard lock(lock_);
    ReleaseLaunch();
}

void CProcessManager::StartInConsole()
{
    std::lock_guard lock(lock_);
    Launch launch;
    try {
        launch.Create({executable_, commandLine_}, kConsoleStartLines);
        std::printf("%s\n", platform::LaunchName(launch.guid, platform::LaunchObject::kBlock).c_str());
        std::fflush(stdout);

        if (platform::WaitAny({launch.event->Descriptor()}, -1) != 0 || !launch.event->TryConsume())
            ThrowWin32(platform::LastWinError(), kSource, 173);
        launch.TakeReport(kConsoleStartLines, core_, consoleWindow_);
        guid_ = launch.guid;
        launch.Unlink();
        stopEvent_ = std::move(launch.event);
    } catch (...) {
        ReportCaughtException(kSource, 180);
        launch.Unlink();
    }
}
