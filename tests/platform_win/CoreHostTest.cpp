// The process manager on Windows with a real core host (the core-host program here) and
// the test helper as the core: started suspended in the core host's hidden console inside
// the job and resumed, stopped by Ctrl+C with exit code 0, a missing core reported with
// the core host's whole HRESULT, and nothing left once the job goes (that the job goes
// with a killed program is shown in ProcessTest.cpp).
#include <functional>
#include <string>

#include <windows.h>

#include <gtest/gtest.h>

#include "WinSupport.h"
#include "app/App.h"
#include "app/FailureReport.h"
#include "core/ProcessManager.h"
#include "platform/AppIdentity.h"
#include "platform/ConsoleChannel.h"
#include "platform/ConsoleWindow.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "platform/TextCodec.h"

namespace {

std::string Narrow(const std::wstring& text)
{
    return platform::Utf16ToUtf8Lossy(std::u16string(text.begin(), text.end()));
}

std::u16string Wide(const std::wstring& text)
{
    return std::u16string(text.begin(), text.end());
}

bool WaitFor(const std::function<bool()>& condition, int ms = 30000)
{
    for (int waited = 0; waited < ms; waited += 50) {
        if (condition())
            return true;
        Sleep(50);
    }
    return condition();
}

struct CoreHostFixture : ::testing::Test {
    CoreHostFixture()
    {
        CreateDirectoryW((start.path() + L"\\Data").c_str(), nullptr);
        app.CreateMembers();
        app.InitDirectories(Narrow(start.path()));
        platform::OpenDirectoryLocked(Narrow(start.path() + L"\\Data"));
        platform::SetAppUserModelId(u"com.orvanta.velmor");
        manager.SetModule(Narrow(wintest::ProgramFolder() + L"platform_win_core_host.exe"));
        config = start.path() + L"\\config.yaml";
        manager.SetPaths(Wide(wintest::ProgramFolder() + L"platform_win_helper.exe"), Wide(start.path()), Wide(config));
        sink = SetFailureSink([this](const FailureRecord& r) { reports.push_back(r); });
    }
    ~CoreHostFixture() override
    {
        manager.Close();
        SetFailureSink(sink);
    }

    std::string Console()
    {
        auto reply = platform::ConsoleChannelRequest(manager.GetConsoleChannel(), "output 0");
        return reply ? *reply : std::string();
    }

    wintest::TempFolder start;
    CApp app;
    CProcessManager manager;
    std::wstring config;
    FailureSink sink;
    std::vector<FailureRecord> reports;
};

TEST_F(CoreHostFixture, TheCoreRunsInTheJobAndCtrlCEndsItWithZero)
{
    ASSERT_TRUE(manager.Start()) << (reports.empty() ? 0 : reports.back().line);
    EXPECT_EQ(manager.GetState(), CProcessManager::kRunning);
    const ProcessInformation core = manager.GetCoreProcess();
    const ProcessInformation host = manager.GetHelperProcess();
    ASSERT_TRUE(core.process);
    ASSERT_TRUE(host.process);
    EXPECT_NE(core.processId, host.processId);

    // Resumed by us, and inside the job the core host was put in before it ran.
    EXPECT_TRUE(WaitFor([&] { return GetFileAttributesW((config + L".running").c_str()) != INVALID_FILE_ATTRIBUTES; }));
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, core.processId);
    BOOL inJob = FALSE;
    ASSERT_TRUE(IsProcessInJob(process, nullptr, &inJob));
    EXPECT_TRUE(inJob);
    CloseHandle(process);
    EXPECT_TRUE(WaitFor([&] { return Console().find("hello from core") != std::string::npos; })) << Console();

    manager.RequestStop();
    EXPECT_EQ(manager.GetState(), CProcessManager::kStopRequested);
    ASSERT_TRUE(core.process->WaitForExit(30000));
    std::optional<CoreExit> exit;
    EXPECT_TRUE(WaitFor([&] { return (exit = manager.QueryCoreExit()).has_value(); }));
    ASSERT_TRUE(exit);
    EXPECT_EQ(exit->exitCode, 0u);
    EXPECT_NE(Console().find("[Process completed]"), std::string::npos);
    // The core host stays for the key press; closing the job ends it.
    EXPECT_FALSE(host.process->WaitForExit(200));
    manager.Close();
    EXPECT_TRUE(host.process->WaitForExit(10000));
}

TEST_F(CoreHostFixture, ClosingTheJobEndsCoreHostAndCore)
{
    ASSERT_TRUE(manager.Start());
    const ProcessInformation core = manager.GetCoreProcess();
    const ProcessInformation host = manager.GetHelperProcess();
    ASSERT_TRUE(WaitFor([&] { return GetFileAttributesW((config + L".running").c_str()) != INVALID_FILE_ATTRIBUTES; }));
    manager.Close();
    EXPECT_TRUE(core.process->WaitForExit(10000));
    EXPECT_TRUE(host.process->WaitForExit(10000));
    // A second start gets a launch of its own.
    ASSERT_TRUE(manager.Start());
    EXPECT_NE(manager.GetCoreProcess().processId, core.processId);
}

// The console the core host reports is its own console window, hidden until the tray
// shows it; shown and hidden again with the system's call.
TEST_F(CoreHostFixture, TheReportedConsoleWindowIsShownAndHidden)
{
    ASSERT_TRUE(manager.Start());
    ASSERT_TRUE(platform::ConsoleHasOwnWindow());
    const uint64_t id = manager.GetCoreConsoleWindow();
    HWND window = reinterpret_cast<HWND>(static_cast<uintptr_t>(id));
    ASSERT_TRUE(IsWindow(window));
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_TRUE(WaitFor([&] { return Console().find("hello from core") != std::string::npos; })) << Console();

    platform::ShowConsoleWindow(id);
    EXPECT_TRUE(WaitFor([&] { return platform::IsConsoleWindowVisible(id); }));
    EXPECT_TRUE(IsWindowVisible(window));
    platform::HideConsoleWindow(id);
    EXPECT_TRUE(WaitFor([&] { return !platform::IsConsoleWindowVisible(id); }));
    EXPECT_FALSE(IsWindowVisible(window));

    // The window goes with the core host when the job closes.
    const ProcessInformation host = manager.GetHelperProcess();
    manager.Close();
    ASSERT_TRUE(host.process->WaitForExit(10000));
    EXPECT_TRUE(WaitFor([&] { return !IsWindow(window); }));
}

// Once the core has ended, the core host waits for a key pressed in its console window,
// as it does for one sent through the channel.
TEST_F(CoreHostFixture, AfterTheCoresEndAKeyInTheConsoleWindowLetsTheCoreHostGo)
{
    ASSERT_TRUE(manager.Start());
    const ProcessInformation core = manager.GetCoreProcess();
    const ProcessInformation host = manager.GetHelperProcess();
    const uint64_t id = manager.GetCoreConsoleWindow();
    HWND window = reinterpret_cast<HWND>(static_cast<uintptr_t>(id));
    ASSERT_TRUE(WaitFor([&] { return Console().find("hello from core") != std::string::npos; })) << Console();
    manager.RequestStop();
    ASSERT_TRUE(core.process->WaitForExit(30000));
    ASSERT_TRUE(WaitFor([&] { return manager.QueryCoreExit().has_value(); }));
    EXPECT_FALSE(host.process->WaitForExit(500));

    platform::ShowConsoleWindow(id);
    ASSERT_TRUE(WaitFor([&] { return platform::IsConsoleWindowVisible(id); }));
    PostMessageW(window, WM_KEYDOWN, VK_SPACE, 0x00390001);
    PostMessageW(window, WM_CHAR, L' ', 0x00390001);
    PostMessageW(window, WM_KEYUP, VK_SPACE, 0xC0390001);
    EXPECT_TRUE(host.process->WaitForExit(20000));
}

TEST_F(CoreHostFixture, AMissingCoreIsTheCoreHostsWholeHresult)
{
    manager.SetPaths(Wide(start.path() + L"\\missing.exe"), u"", u"");
    EXPECT_FALSE(manager.Start());
    EXPECT_EQ(manager.GetState(), CProcessManager::kIdle);
    ASSERT_FALSE(reports.empty());
    bool seen = false;
    for (const FailureRecord& r : reports)
        seen = seen || (r.line == 295 && static_cast<uint32_t>(r.hr) == 0x80070002u);
    EXPECT_TRUE(seen);
    const ProcessInformation host = manager.GetHelperProcess();
    EXPECT_TRUE(!host.process || host.process->WaitForExit(10000));
}

} // namespace
