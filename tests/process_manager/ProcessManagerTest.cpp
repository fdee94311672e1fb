// The process manager with the program as its real core host and small scripts as cores.
#include "core/ProcessManager.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "CoreHostEnvironment.h"
#include "RuntimeNames.h"
#include "StdoutToFile.h"
#include "SystemConventions.h"
#include "TempDir.h"
#include "app/App.h"
#include "app/Entry.h"
#include "app/FailureReport.h"
#include "platform/AppIdentity.h"
#include "platform/ConsoleChannel.h"
#include "platform/CoreHostIpc.h"
#include "platform/LaunchNames.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "platform/TerminationSignals.h"
#include "platform/TextCodec.h"

using velmor::test::BinPath;
using velmor::test::kProgramSuffix;
using velmor::test::TempDir;
using velmor::test::Utf8Path;
using velmor::test::WaitFor;
using velmor::test::WriteFile;
using namespace std::chrono_literals;

namespace {

#ifdef _WIN32 // a core is a program of the system's kind: a test program on Windows, a script on Linux
// On Windows the cores are the test core (TestCore.cpp), copied under the name asked for,
// with the mode beside it.
const char kPoliteCore[] = "polite";
const char kCountingCore[] = "counting";
const char kQuickCore[] = "quick";
const char kAskingCore[] = "asking";
#else
// A core that greets, counts the Ctrl+C it gets and ends on the first one unless told
// otherwise. Each sets its trap before it writes anything: a Ctrl+C sent once its output
// shows is always caught.
const char kPoliteCore[] = "#!/bin/sh\n"
                           "trap 'echo bye; exit 0' INT\n"
                           "echo \"hello from core $*\"\n"
                           "while :; do sleep 0.05; done\n";
const char kCountingCore[] = "#!/bin/sh\n"
                             "n=0\n"
                             "trap 'n=$((n+1)); echo \"int $n\"' INT\n"
                             "echo ready\n"
                             "while :; do sleep 0.05; done\n";
const char kQuickCore[] = "#!/bin/sh\necho quick\nexit 3\n";
const char kAskingCore[] = "#!/bin/sh\necho ask\nread line\necho \"got $line\"\n";
#endif

// The program's state when it runs a core, with the failure reports it makes.
struct ManagerFixture : ::testing::Test, velmor::test::CoreHostEnvironment {
    ManagerFixture()
    {
        sink = SetFailureSink([this](const FailureRecord& r) { reports.push_back(r); });
    }
    ~ManagerFixture() override
    {
        manager.Close();
        SetFailureSink(sink);
    }

    // The core of that kind as the program file name (on Windows name + ".exe").
    std::u16string Core(const char* name, const char* kind)
    {
#ifdef _WIN32 // the cores above: the test program copied, or the script written
        std::string path = assets.file(name) + kProgramSuffix;
        std::filesystem::copy_file(Utf8Path(BinPath("velmor_test_core") + kProgramSuffix), Utf8Path(path),
            std::filesystem::copy_options::overwrite_existing);
        WriteFile(assets.file(name) + ".mode", kind);
#else
        std::string path = assets.file(name);
        WriteFile(path, kind);
        velmor::test::MakeRunnable(path);
#endif
        return platform::Utf8ToUtf16Lossy(path);
    }

    std::string Console()
    {
        auto reply = platform::ConsoleChannelRequest(manager.GetConsoleChannel(), "output 0");
        return reply ? *reply : std::string();
    }
    bool ConsoleShows(const std::string& text)
    {
        return WaitFor([&] { return Console().find(text) != std::string::npos; });
    }

    TempDir assets;
    FailureSink sink;
    std::vector<FailureRecord> reports;
};

TEST(CommandLine, BuiltFromThePaths)
{
    struct Case {
        const char16_t* home;
        const char16_t* config;
        const char16_t* expected;
    } cases[] = {
        {u"/opt/v/Assets", u"/d/Config/config_info.yaml", u"\"syscode\" -d \"/opt/v/Assets\" -f \"/d/Config/config_info.yaml\""},
        {u"", u"/c.yaml", u"\"syscode\" -f \"/c.yaml\""},
        {u"/h", u"", u"\"syscode\" -d \"/h\""},
        {u"", u"", u"\"syscode\""},
    };
    CProcessManager manager;
    for (const auto& c : cases) {
        manager.SetPaths(u"/opt/v/Assets/syscode", c.home, c.config);
        EXPECT_EQ(manager.CommandLine(), c.expected);
    }
    manager.SetConfig(u"/other.yaml");
    EXPECT_EQ(manager.CommandLine(), u"\"syscode\" -f \"/other.yaml\"");
    EXPECT_EQ(SplitCoreCommandLine(u"\"a b\" -d \"/x y/z\" -f c"), (std::vector<std::u16string>{u"a b", u"-d", u"/x y/z", u"-f", u"c"}));
}

TEST_F(ManagerFixture, StartsTheCoreOnItsConsoleAndStopsItWithCtrlC)
{
    manager.SetPaths(Core("core", kPoliteCore), assets.path().empty() ? u"" : platform::Utf8ToUtf16Lossy(assets.path()), u"/cfg.yaml");
    ASSERT_TRUE(manager.Start()) << (reports.empty() ? "" : FormatFailure(reports.back()));
    EXPECT_EQ(manager.GetState(), CProcessManager::kRunning);
    EXPECT_FALSE(manager.Start()); // only from idle

    ProcessInformation core = manager.GetCoreProcess();
    ASSERT_TRUE(core.process);
    EXPECT_FALSE(core.process->WaitForExit(0));
    EXPECT_NE(manager.GetCoreConsoleWindow(), 0u);
    ASSERT_TRUE(ConsoleShows("hello from core -d " + assets.path() + " -f /cfg.yaml")) << Console();

    manager.RequestStop();
    EXPECT_EQ(manager.GetState(), CProcessManager::kStopRequested);
    ASSERT_TRUE(core.process->WaitForExit(20000));
    ASSERT_TRUE(ConsoleShows("[Process completed]")) << Console();
    EXPECT_NE(Console().find("bye"), std::string::npos);
    auto exit = manager.QueryCoreExit();
    ASSERT_TRUE(exit.has_value());
    EXPECT_EQ(exit->exitCode, 0u);

    ProcessInformation helper = manager.GetHelperProcess();
    manager.Close();
    EXPECT_EQ(manager.GetState(), CProcessManager::kIdle);
    EXPECT_TRUE(helper.process->WaitForExit(20000)); // the job took the core host with it
}

// A core host started by hand on the launch that the console start printed: the console
// start takes the core it reports, with its console, and leaves it as it was created
// (suspended) for whoever started the core host to let go on.
TEST_F(ManagerFixture, AConsoleStartTakesTheCoreOfACoreHostStartedByHand)
{
    velmor::test::PrivateRuntime runtime;
    manager.SetPaths(Core("core", kPoliteCore), u"", u"/cfg.yaml");
    // The console start holds the manager until it returns: the test asks it nothing before.
    std::atomic<bool> returned{false};
    std::string printed;
    std::string guid;
    bool waiting = false;
    std::optional<velmor::test::ChildProcess> host;
    {
        velmor::test::StdoutToFile output;
        ASSERT_TRUE(output.ok());
        std::thread console([&] {
            manager.StartInConsole();
            returned.store(true);
        });
        // The launch is the one the console start prints: the session's names are shared.
        waiting = WaitFor([&] {
            const std::string text = output.Text();
            const size_t end = text.find('\n');
            guid = end == std::string::npos ? std::string()
                                             : platform::LaunchGuidOf(text.substr(0, end), platform::LaunchObject::kBlock);
            return !guid.empty() || returned.load();
        });
        if (!guid.empty()) {
            velmor::test::ChildProcess::Options options;
            options.env = velmor::test::RuntimeEnvironment();
            options.env[kDataDirVariable] = platform::Utf16ToUtf8Lossy(app.GetDataDir());
            host.emplace(std::vector<std::string>{BinPath("velmor") + kProgramSuffix, "--pm=" + guid}, options);
            WaitFor([&] { return returned.load() || !host->running(); });
        }
        if (!returned.load() && !guid.empty()) {
            // Nothing reported: the console start is let go, to fail on an empty report.
            std::unique_ptr<platform::NamedEvent> event;
            if (platform::NamedEvent::Open(platform::LaunchName(guid, platform::LaunchObject::kEvent), event) == 0)
                event->Signal();
        }
        console.join();
        printed = output.Text();
    }
    ASSERT_TRUE(waiting && !guid.empty()) << "no launch printed: " << printed;
    EXPECT_EQ(printed, platform::LaunchName(guid, platform::LaunchObject::kBlock) + "\n");
    const ProcessInformation core = manager.GetCoreProcess();
    ASSERT_TRUE(core.process) << host->output();
    EXPECT_EQ(manager.GetState(), CProcessManager::kIdle);
    EXPECT_NE(manager.GetCoreConsoleWindow(), 0u);
    EXPECT_EQ(Console().find("hello"), std::string::npos) << "the core ran before it was let go";
    ASSERT_TRUE(platform::Resume(static_cast<pid_t>(core.processId)));
    // The core writes to its console, or on Windows to the standard output it inherits
    // from the core host, which the test took for itself here.
    const std::string hello = "hello from core -f /cfg.yaml";
    EXPECT_TRUE(WaitFor([&] {
        return Console().find(hello) != std::string::npos || host->output().find(hello) != std::string::npos;
    })) << Console() << host->output();
    // Nothing of the launch is left by name but what the running core host may still hold
    // (on Windows the session's names are every test program's).
    const std::vector<std::string> running = velmor::test::NamesOfRunningLaunch(manager.GetConsoleChannel());
    for (const std::string& name : velmor::test::RuntimeLeftovers()) {
        if (name.find(guid) != std::string::npos) {
            EXPECT_NE(std::find(running.begin(), running.end(), name), running.end()) << name;
        }
    }
    core.process->Terminate();
}

TEST_F(ManagerFixture, TwoStopRequestsGiveOneCtrlC)
{
    manager.SetPaths(Core("core", kCountingCore), u"", u"");
    ASSERT_TRUE(manager.Start());
    ASSERT_TRUE(ConsoleShows("ready"));
    manager.RequestStop();
    manager.RequestStop();
    ASSERT_TRUE(ConsoleShows("int 1"));
    std::this_thread::sleep_for(300ms); // a second Ctrl+C would show by now
    EXPECT_EQ(Console().find("int 2"), std::string::npos);

    ProcessInformation core = manager.GetCoreProcess();
    manager.Close();
    EXPECT_TRUE(core.process->WaitForExit(20000));
    manager.RequestStop(); // idle: nothing
    manager.Close();
    EXPECT_EQ(manager.GetState(), CProcessManager::kIdle);
}

TEST_F(ManagerFixture, AMissingCoreEndsTheCoreHostWithFileNotFound)
{
    manager.SetPaths(platform::Utf8ToUtf16Lossy(assets.file("no-such-core")), u"", u"");
    EXPECT_FALSE(manager.Start());
    EXPECT_EQ(manager.GetState(), CProcessManager::kIdle);
    ASSERT_GE(reports.size(), 2u);
    const FailureRecord* at295 = nullptr;
    for (const auto& r : reports) {
        if (r.line == 295)
            at295 = &r;
    }
    ASSERT_NE(at295, nullptr);
    EXPECT_EQ(at295->hr, static_cast<HRESULT>(0x80070002));
    EXPECT_EQ(reports.back().line, 315);
    EXPECT_EQ(reports.back().hr, static_cast<HRESULT>(0x80070002));
    EXPECT_FALSE(manager.GetHelperProcess().process); // nothing left behind

    // A later start with a real core works, with fresh names.
    manager.SetPaths(Core("core", kPoliteCore), u"", u"");
    EXPECT_TRUE(manager.Start());
}

// Files the system cannot run fail the start, as the system's own loader fails it where it
// loads the program at creation, with the system's reason: not a "started" core that ends
// with 127 a moment later.
TEST_F(ManagerFixture, ACoreTheSystemCannotRunFailsTheStartWithTheReason)
{
    // An ELF header cut short, and a whole one for a machine number no processor has.
    std::string elf("\x7f" "ELF\x02\x01\x01", 7);
    std::string foreign = elf + std::string(64 - elf.size(), '\0');
    foreign[16] = 2;                          // an executable
    foreign[18] = '\x34', foreign[19] = '\x12'; // machine 0x1234
    foreign[20] = 1;                          // version 1
    struct Case {
        const char* what;
        std::string content;
        HRESULT failure;
    } cases[] = {
        {"cut short", elf + "\x01\x02", HresultFromWin32(winerr::kBadExeFormat)},
        {"another processor", foreign, HresultFromWin32(winerr::kBadExeFormat)},
#ifdef _WIN32 // what each system's loader refuses, and why
        // A script is no program on Windows; a program's header cut short neither.
        {"a script", "#!/nonexistent/velmor-shell\necho never\n", HresultFromWin32(winerr::kBadExeFormat)},
        {"program header cut short", std::string("MZ\x90\0\x03\0", 6), HresultFromWin32(winerr::kBadExeFormat)},
#else
        {"interpreter missing", "#!/nonexistent/velmor-shell\necho never\n", HresultFromWin32(winerr::kFileNotFound)},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reports.clear();
        const std::string path = assets.file("bad-core");
        WriteFile(path, c.content);
        velmor::test::MakeRunnable(path);
        manager.SetPaths(platform::Utf8ToUtf16Lossy(path), u"", u"");
        EXPECT_FALSE(manager.Start());
        EXPECT_EQ(manager.GetState(), CProcessManager::kIdle);
        EXPECT_EQ(manager.LastStartFailure(), c.failure);
        ASSERT_FALSE(reports.empty());
        EXPECT_EQ(reports.back().line, 315);
        EXPECT_EQ(reports.back().hr, c.failure);
        EXPECT_FALSE(manager.GetHelperProcess().process); // nothing left behind
        EXPECT_FALSE(manager.GetCoreProcess().process);
    }
    // A file the system will not run at all: the core host says why before its report.
    struct Refused {
        const char* what;
        bool folder;
    } refused[] = {
        {"a folder", true},
#ifndef _WIN32 // a run bit is Linux's: any file may run on Windows
        {"no run bit", false},
#endif
    };
    for (const Refused& c : refused) {
        SCOPED_TRACE(c.what);
        reports.clear();
        const std::string path = assets.file(c.folder ? "folder-core" : "unrunnable-core");
        if (c.folder) {
            std::filesystem::create_directory(Utf8Path(path));
        } else {
            WriteFile(path, kPoliteCore);
#ifndef _WIN32 // the run bit, Linux's only, taken away
            chmod(path.c_str(), 0600);
#endif
        }
        manager.SetPaths(platform::Utf8ToUtf16Lossy(path), u"", u"");
        EXPECT_FALSE(manager.Start());
        EXPECT_EQ(manager.LastStartFailure(), HresultFromWin32(winerr::kAccessDenied));
        const bool beforeTheReport = std::any_of(reports.begin(), reports.end(),
            [](const FailureRecord& r) { return r.line == 295 && r.hr == HresultFromWin32(winerr::kAccessDenied); });
        EXPECT_TRUE(beforeTheReport);
        EXPECT_FALSE(manager.GetHelperProcess().process);
    }
    // A core that runs after them starts as ever.
    manager.SetPaths(Core("core", kPoliteCore), u"", u"");
    EXPECT_TRUE(manager.Start());
    EXPECT_EQ(manager.LastStartFailure(), 0);
}

TEST_F(ManagerFixture, AfterTheCoresEndTheCoreHostWaitsForAKey)
{
    manager.SetPaths(Core("core", kQuickCore), u"", u"");
    ASSERT_TRUE(manager.Start());
    ProcessInformation core = manager.GetCoreProcess();
    ProcessInformation helper = manager.GetHelperProcess();
    ASSERT_TRUE(core.process->WaitForExit(20000));
    // A terminal ends the core's lines with "\r\n"; a console's text is read back by rows.
#ifdef _WIN32 // a console (Windows) or a terminal (Linux) is what the core writes to
    ASSERT_TRUE(ConsoleShows("quick\n\n[Process completed]\n")) << Console();
#else
    ASSERT_TRUE(ConsoleShows("quick\r\n\n[Process completed]\n")) << Console();
#endif
    auto exit = manager.QueryCoreExit();
    ASSERT_TRUE(exit.has_value());
    EXPECT_EQ(exit->exitCode, 3u);
    EXPECT_EQ(exit->signal, 0);
    EXPECT_FALSE(helper.process->WaitForExit(200)); // still there, waiting
    platform::ConsoleChannelRequest(manager.GetConsoleChannel(), "key 0d");
    EXPECT_TRUE(helper.process->WaitForExit(20000));
}

// A core ended by a signal (on Windows, where a crash is an exit code, by the same code).
TEST_F(ManagerFixture, ACoreEndedBySignalSaysWhichOne)
{
    manager.SetPaths(Core("core", kCountingCore), u"", u"");
    ASSERT_TRUE(manager.Start());
    ASSERT_TRUE(ConsoleShows("ready"));
    ProcessInformation core = manager.GetCoreProcess();
    core.process->Terminate();
    ASSERT_TRUE(core.process->WaitForExit(20000));
    ASSERT_TRUE(ConsoleShows("[Process completed]")) << Console();
    auto exit = manager.QueryCoreExit();
    ASSERT_TRUE(exit.has_value());
    EXPECT_EQ(exit->exitCode, 128u + 9u);
#ifdef _WIN32 // a killed process's end shows as a signal on Linux only
    EXPECT_EQ(exit->signal, 0);
#else
    EXPECT_EQ(exit->signal, SIGKILL);
#endif
}

TEST_F(ManagerFixture, KeysReachTheCore)
{
    manager.SetPaths(Core("core", kAskingCore), u"", u"");
    ASSERT_TRUE(manager.Start());
    ASSERT_TRUE(ConsoleShows("ask"));
    platform::ConsoleChannelRequest(manager.GetConsoleChannel(), "key 6869210d"); // "hi!" and Enter
    EXPECT_TRUE(ConsoleShows("got hi!")) << Console();
}

TEST_F(ManagerFixture, CloseEndsCoreAndCoreHost)
{
    manager.SetPaths(Core("core", kCountingCore), u"", u"");
    ASSERT_TRUE(manager.Start());
    ProcessInformation core = manager.GetCoreProcess();
    ProcessInformation helper = manager.GetHelperProcess();
    manager.Close();
    EXPECT_TRUE(core.process->WaitForExit(20000));
    EXPECT_TRUE(helper.process->WaitForExit(20000));
    EXPECT_TRUE(manager.GetConsoleChannel().empty());
}

#ifndef _WIN32 // a folder's access mode, and a shell script as a core host: Linux's
// The core host takes the data folder the program chose and holds: one the program would
// no longer take (opened to every user after the start) still gives the core.
TEST_F(ManagerFixture, TheCoreHostUsesTheDataFolderTheProgramHolds)
{
    ASSERT_EQ(chmod(start.file("Data").c_str(), 0777), 0);
    manager.SetPaths(Core("core", kPoliteCore), u"", u"");
    ASSERT_TRUE(manager.Start()) << (reports.empty() ? "" : FormatFailure(reports.back()));
    EXPECT_TRUE(ConsoleShows("hello from core")) << Console();
}

// A core host that never reports (one that hangs, or took itself for another program) does
// not hold the program: asked to end, the start gives up at once and leaves the request
// for the program's orderly exit.
TEST_F(ManagerFixture, ACoreHostThatNeverReportsIsGivenUpWhenTheProgramIsAskedToEnd)
{
    const std::string silent = assets.file("silent-host");
    WriteFile(silent, "#!/bin/sh\nexec sleep 600\n");
    velmor::test::MakeRunnable(silent);
    manager.SetModule(silent);
    manager.SetPaths(Core("core", kPoliteCore), u"", u"");
    ASSERT_TRUE(platform::TerminationSignals::Install());
    std::thread asker([] {
        std::this_thread::sleep_for(500ms);
        kill(getpid(), SIGTERM);
    });
    const auto begun = std::chrono::steady_clock::now();
    EXPECT_FALSE(manager.Start());
    asker.join();
    EXPECT_LT(std::chrono::steady_clock::now() - begun, 30s); // well before the bound for a silent one
    EXPECT_EQ(manager.LastStartFailure(), HresultFromWin32(winerr::kTimeout));
    EXPECT_EQ(platform::TerminationSignals::Take(), SIGTERM);
    EXPECT_FALSE(manager.GetHelperProcess().process); // the core host was ended
}
#endif

TEST(CoreHost, ANameWithNoBlockBehindItFailsAtTheOpen)
{
    std::vector<FailureRecord> reports;
    auto sink = SetFailureSink([&](const FailureRecord& r) { reports.push_back(r); });
    HRESULT hr = CProcessManager::RunCoreHost(u"{0000");
    SetFailureSink(sink);
    EXPECT_EQ(hr, static_cast<HRESULT>(0x80070002));
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].line, 353);
    EXPECT_EQ(reports[1].line, 420);
}

} // namespace
