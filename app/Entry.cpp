#include "Entry.h"

#include <cstdio>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "App.h"
#include "FailureReport.h"
#include "Logger.h"
#include "NotifyCenter.h"
#include "PortableModeUtil.h"
#include "Tool.h"
#include "Util.h"
#include "WrittenFiles.h"
#include "platform/AtomicFile.h"
#include "platform/FileSystem.h"
#include "platform/HeapPolicy.h"
#include "platform/InstanceBeacon.h"
#include "platform/SystemInit.h"
#include "platform/TerminationSignals.h"
#include "platform/TextCodec.h"
#include "platform/WinError.h"

namespace {

constexpr std::u16string_view kCoreHostSwitch = u"--pm=";

// The running-instance mark stays until the process ends.
std::unique_ptr<platform::InstanceBeacon> g_beacon;

std::u16string CommandLine(int argc, char** argv)
{
    std::string line;
    const std::vector<std::string> arguments = platform::ProgramArguments(argc, argv);
    for (size_t i = 0; i < arguments.size(); ++i)
        line += (i ? " " : "") + arguments[i];
    return platform::Utf8ToUtf16Lossy(line);
}

template <class T>
void DeleteSingleton()
{
    delete T::getSingletonPtr();
}

template <size_t N>
std::vector<std::string> Utf8Names(const std::array<std::u16string_view, N>& names)
{
    std::vector<std::string> utf8;
    for (std::u16string_view name : names)
        utf8.push_back(WideToUtf8(name));
    return utf8;
}

void Call(const std::function<void()>& f)
{
    if (f)
        f();
}

void ReportStartFailure(const std::string& what)
{
    std::string line = "velmor: start-up failed: " + what;
    if (Logger* log = Logger::getSingletonPtr())
        log->Error(line);
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", line.c_str());
}

int RunCoreHost(std::u16string_view commandLine, const EntryHooks& hooks)
{
    if (!hooks.runCoreHost) {
        std::fprintf(stderr, "velmor: this build has no core host\n");
        return kE_NOTIMPL;
    }
    return hooks.runCoreHost(commandLine.substr(kCoreHostSwitch.size()));
}

// Another program of the user runs: it is asked to show its window (where this start can
// reach it), and this one says so and ends.
int EndAsSecondStart(const EntryHooks& hooks)
{
    platform::InstanceBeacon::AskHolderToActivate(kInstanceName);
    // Said on the terminal too, for a start from a shell.
    std::string text = platform::Utf16ToUtf8Lossy(kAlreadyRunningText);
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
    if (hooks.showMessage)
        hooks.showMessage(kAlreadyRunningText);
    return 0;
}

int Run(int argc, char** argv, const EntryHooks& hooks)
{
    const std::u16string commandLine = CommandLine(argc, argv);
    const bool coreHostSwitch = commandLine.rfind(kCoreHostSwitch, 0) == 0;

    // Before any other thread exists.
    platform::BoundHeap();
    platform::OleInitialize();
    new Logger();
    new CApp();
    Call(hooks.createProcessManager);

    CApp* app = CApp::getSingletonPtr();
    app->CreateMembers();
    app->SetInstance(platform::ModulePath());
    // A core host is told the data directory its program chose and holds: it is one
    // whenever that folder is held, whatever it would decide itself. The name only ever
    // makes it a core host, never the folder of an ordinary start.
    if (coreHostSwitch) {
        const std::optional<std::string> handedOn = platform::EnvironmentValue(kDataDirVariable);
        const uint32_t probe = handedOn && !handedOn->empty() ? platform::TestDirectoryLock(*handedOn) : 0;
        if (probe != 0 && probe != winerr::kFileNotFound)
            return RunCoreHost(commandLine, hooks);
    }
    app->InitDirectories();

    const std::string dataDir = WideToUtf8(app->GetDataDir());
    platform::FolderId held;
    uint32_t lock = platform::OpenDirectoryLocked(dataDir, &held);
    if (lock != 0 && lock != winerr::kFileNotFound && coreHostSwitch)
        return RunCoreHost(commandLine, hooks);

    // From here a request to end (SIGINT, SIGTERM, SIGHUP) waits for whoever watches for
    // it, so the program always takes its orderly way out.
    platform::TerminationSignals::Install();
    // Another program of the user holds the data folder, whichever runtime folder (and so
    // single-instance mark) it found: this start is a second one and writes nothing there.
    if (lock == winerr::kSharingViolation)
        return EndAsSecondStart(hooks);
    CreateDirectoryChecked(app->GetDataDir());
    if (lock != 0) {
        lock = platform::OpenDirectoryLocked(dataDir, &held);
        if (lock == winerr::kSharingViolation) // a start beside this one made it and took it first
            return EndAsSecondStart(hooks);
    }
    const bool dataDirHeld = lock == 0;
    if (dataDirHeld && !app->IsCheckedDataDir(held))
        throw std::runtime_error("the data folder " + dataDir + " was replaced between its check and its use");
    // Files a killed run was writing when it ended; no other instance writes here while
    // this one holds the folder.
    if (dataDirHeld) {
        platform::RemoveUnfinishedReplacements(dataDir, Utf8Names(written_files::kInDataDir));
        platform::RemoveUnfinishedReplacements(
            WideToUtf8(app->GetConfigDir()), Utf8Names(written_files::kInConfigDir));
    }
    SetAppUserModelId();
    if (hooks.setProcessManagerModule)
        hooks.setProcessManagerModule(app->GetInstance());

    auto created = platform::InstanceBeacon::Create(kInstanceName, g_beacon);
    if (created == platform::InstanceBeacon::Result::AlreadyExists)
        return EndAsSecondStart(hooks);
    if (g_beacon && hooks.activateWindow)
        g_beacon->SetActivateHandler(hooks.activateWindow);

    Call(hooks.initUi);
    new CTool();
    new SNotifyCenter(hooks.createNotifyTimer ? hooks.createNotifyTimer() : nullptr);
    Call(hooks.createServices);
    platform::SetCurrentDirectory(platform::ModuleFolder());
    Logger::getSingletonPtr()->Open("");
    if (std::string note = app->GetDataDirNote(); !note.empty())
        Logger::getSingletonPtr()->Warning(note);

    int exitCode = 0;
    if (hooks.runLoginWindow)
        exitCode = hooks.runLoginWindow();
    if (app->IsLoggedIn() == 1 && hooks.runMainWindow)
        exitCode = hooks.runMainWindow();

    // Teardown. No task may outlive what it uses: the service pool stops before the
    // notify centre, the service client and the state go.
    if (g_beacon)
        g_beacon->SetActivateHandler({});
    DeleteSingleton<CTool>();
    Call(hooks.stopServices);
    DeleteSingleton<SNotifyCenter>();
    Call(hooks.deleteServices);
    DeleteSingleton<CApp>();
    DeleteSingleton<Logger>();
    Call(hooks.deleteProcessManager);
    Call(hooks.clearSystemProxy);
    platform::OleUninitialize();
    Call(hooks.releaseUi);
    // The beacon's file goes now, before the runtime folder is left.
    g_beacon.reset();
    return exitCode;
}

} // namespace

int VelmorMain(int argc, char** argv, const EntryHooks& hooks)
{
    // A failure report that stops start-up ends the process with a message and code 1;
    // nothing is torn down, as nothing after the failing step has run.
    try {
        return Run(argc, argv, hooks);
    } catch (const CNewException&) {
        ReportStartFailure("out of memory");
    } catch (const std::exception& e) {
        ReportStartFailure(e.what());
    }
    return 1;
}
