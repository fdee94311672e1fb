// Faults a user meets with the main window connected (or not): cores and core hosts that
// die, a port taken while the core is down, a desktop proxy store that refuses writes.
// Each row ends with the desktop proxy as its store has it, what the page shows, how many
// cores run under this program and what the core hosts' launches left by name.
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <map>

#include <QTest>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "DesktopProxyProbe.h"
#include "Ports.h"
#include "ProcessTree.h"
#include "ProgramFixture.h"
#include "RuntimeNames.h"
#include "app/App.h"
#include "core/ClashApi.h"
#include "core/ClashConfig.h"
#include "core/ConnectMage.h"
#include "core/ProcessManager.h"
#include "platform/ConsoleChannel.h"
#include "platform/DesktopProxy.h"
#include "platform/Process.h"
#include "ui/MainDlg.h"
#include "ui/toolkit/Application.h"
#include "ui/toolkit/Window.h"

namespace fs = std::filesystem;

namespace {

const QString kConnected = QStringLiteral("连接成功");
const QString kCoreNotRunning = QStringLiteral("内核没有启动，重启电脑或者备用软件");
const QString kRefused = QStringLiteral("连接失败,可以重新尝试");

// The desktop proxy as another program reads it: "none", or "manual host:port".
std::string DesktopProxy()
{
    return velmor::test::DesktopProxyState();
}

// Cores under this program: processes running the core executable whose parent (a core
// host) is a child of ours.
int CoresRunning()
{
    const std::string core = velmor::test::BinPath(std::string("Assets/syscode") + velmor::test::kProgramSuffix);
    return velmor::test::GrandchildrenRunning(core, velmor::test::OwnProcessId());
}

using velmor::test::RuntimeLeftovers;

// Set in the environment of a run of this program that a test kills.
constexpr char kChildVariable[] = "VELMOR_FAULT_CHILD";

// The runtime folder of the program's core hosts is a private one of this test process.
class PrivateRuntimeFolder final : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (std::getenv(kChildVariable))
            return; // a killed run's: the folder of the test that runs it
        runtime_ = std::make_unique<velmor::test::PrivateRuntime>();
    }
    void TearDown() override { runtime_.reset(); }

private:
    std::unique_ptr<velmor::test::PrivateRuntime> runtime_;
};

[[maybe_unused]] ::testing::Environment* const kRuntime = ::testing::AddGlobalTestEnvironment(new PrivateRuntimeFolder);

struct Expected {
    std::string desktop; // "none", or "manual" for a proxy at the core's HTTP port
    QString page;
    bool switchOn;
    int cores;
};

class FaultTable;

// One fault: with the connection on (or not), what is done to the program, then what the
// desktop, the page, the cores and the runtime folder show once it has settled.
struct FaultRow {
    const char* name;
    bool connected;
    void (*inject)(FaultTable&);
    Expected expected;
    void (*beforeStart)() = nullptr;
};

std::ostream& operator<<(std::ostream& os, const FaultRow& row) { return os << row.name; }

class FaultTable : public ProgramFixture, public ::testing::WithParamInterface<FaultRow> {
public:
    // What the rows' faults reach for.
    using ProgramFixture::app;
    using ProgramFixture::Click;
    using ProgramFixture::PressKeyInConsoleOfEndedCore;
    using ProgramFixture::processes;
    using ProgramFixture::TextOf;
    using ProgramFixture::Until;
    void Open() { OpenMainWindow(main); }
    void ConnectNow()
    {
        Click(main, "connect_touch");
        ASSERT_TRUE(Until([&] { return TextOf(main, "text_touch") == kConnected; })) << Page();
        ASSERT_EQ(DesktopProxy(), Ours());
        // The running core host's console channel is seen where leftovers are looked for.
        const std::vector<std::string> left = RuntimeLeftovers();
        const std::string channel = fs::path(processes->GetConsoleChannel()).filename().string();
        ASSERT_NE(std::find(left.begin(), left.end(), channel), left.end()) << channel;
    }
    std::string Ours() { return "manual 127.0.0.1:" + std::to_string(main.Config()->GetHttpPort()); }
    std::string Page() { return TextOf(main, "text_touch").toStdString(); }
    bool PageSays(const QString& text) { return TextOf(main, "text_touch") == text; }
    bool SwitchOn()
    {
        SWindow* control = main.FindChildByName("connect_touch");
        return control && control->GetSkin() == SApplication::getSingleton().GetSkin("skin_btnswitchon");
    }
    uint32_t CoreId() { return processes->GetCoreProcess().processId; }
    // The core runs the configuration with the nodes (their group), not the one without.
    bool NodesLoaded()
    {
        ClashApi api(main.Config()->GetControllerPort(), main.Config()->GetControllerSecret());
        return api.GetProxies().proxies.count("Proxy") == 1;
    }
    void KillCore() { processes->GetCoreProcess().process->Terminate(); }
    bool CoreRestartedAfter(uint32_t before)
    {
        return processes->GetState() == CProcessManager::kRunning && CoreId() != before && app->IsCoreRunning();
    }
    void ExpectState(const Expected& e)
    {
        EXPECT_EQ(DesktopProxy(), e.desktop == "manual" ? Ours() : e.desktop);
        EXPECT_EQ(TextOf(main, "text_touch"), e.page) << Page();
        EXPECT_EQ(SwitchOn(), e.switchOn);
        EXPECT_TRUE(Until([&] { return CoresRunning() == e.cores; })) << CoresRunning() << " cores";
        // At most what the running core host's launch shows: its console channel (on
        // Windows also the launch's shared block and event, named while they are open).
        const std::vector<std::string> running = velmor::test::NamesOfRunningLaunch(processes->GetConsoleChannel());
        for (const std::string& name : RuntimeLeftovers())
            EXPECT_NE(std::find(running.begin(), running.end(), name), running.end()) << name << " left in the runtime folder";
    }
    CMainDlg main;
};

TEST_P(FaultTable, LeavesNothingRoutedToNothing)
{
    const FaultRow& row = GetParam();
    if (row.beforeStart)
        row.beforeStart();
    ASSERT_NO_FATAL_FAILURE(Open());
    if (row.connected) {
        ASSERT_NO_FATAL_FAILURE(ConnectNow());
    }
    ASSERT_NO_FATAL_FAILURE(row.inject(*this));
    ExpectState(row.expected);
}

// A core that ran less than 5 s: let go of at once, while its core host keeps the console
// for the user to see.
void KillSoonAfterStart(FaultTable& t)
{
    t.KillCore();
    ASSERT_TRUE(t.Until([&] { return t.PageSays(kCoreNotRunning); })) << t.Page();
}

// The same, then the user has seen the console: the core comes back and, as the user was
// connected, so does the connection.
void KillSoonAfterStartThenSeeTheConsole(FaultTable& t)
{
    const uint32_t first = t.CoreId();
    KillSoonAfterStart(t);
    ASSERT_NO_FATAL_FAILURE(t.PressKeyInConsoleOfEndedCore(first));
    ASSERT_TRUE(t.Until([&] { return t.CoreRestartedAfter(first) && t.PageSays(kConnected); })) << t.Page();
}

// Another program takes the HTTP port before the core is back: the restarted core runs
// without that listener, as a current core does, so the reconnect finds the port answered
// by someone else, moves the core to a free port and connects; neither the desktop nor the
// page ever names the other program's port.
void TakeThePortWhileTheCoreIsDown(FaultTable& t)
{
    const uint32_t first = t.CoreId();
    KillSoonAfterStart(t);
    const int32_t taken = t.main.Config()->GetHttpPort();
    velmor::test::ListeningSocket other(static_cast<uint16_t>(taken));
    ASSERT_TRUE(other.ok());
    ASSERT_NO_FATAL_FAILURE(t.PressKeyInConsoleOfEndedCore(first));
    const QString takenText = QString("http proxy 127.0.0.1:%1").arg(taken);
    bool pageNamedTheTakenPort = false;
    ASSERT_TRUE(t.Until([&] {
        pageNamedTheTakenPort = pageNamedTheTakenPort || t.TextOf(t.main, "httpproxy") == takenText;
        return t.CoreRestartedAfter(first) && t.PageSays(kConnected);
    })) << t.Page();
    EXPECT_FALSE(pageNamedTheTakenPort);
    const int32_t moved = t.main.Config()->GetHttpPort();
    EXPECT_NE(moved, taken);
    EXPECT_TRUE(t.Until([&] { return t.TextOf(t.main, "httpproxy") == QString("http proxy 127.0.0.1:%1").arg(moved); }))
        << t.TextOf(t.main, "httpproxy").toStdString();
}

// A core host that dies takes its core with it; both come back, and the connection too.
void KillTheCoreHost(FaultTable& t)
{
    const uint32_t first = t.CoreId();
    t.processes->GetHelperProcess().process->Terminate();
    ASSERT_TRUE(t.Until([&] { return t.CoreRestartedAfter(first) && t.PageSays(kConnected); })) << t.Page();
}

// Switched off, then the core dies: it comes back, the connection stays off (a connect
// would have said so within the wait).
void SwitchOffThenKillTheCore(FaultTable& t)
{
    t.Click(t.main, "connect_touch");
    ASSERT_EQ(DesktopProxy(), "none");
    // The switch-off is done once the core runs the configuration without nodes again; a
    // core killed before would fail the switch-off's own reload instead.
    ASSERT_TRUE(t.Until([&] { return !t.NodesLoaded(); }));
    const uint32_t first = t.CoreId();
    t.KillCore();
    ASSERT_TRUE(t.Until([&] { return !t.app->IsCoreRunning(); }));
    ASSERT_NO_FATAL_FAILURE(t.PressKeyInConsoleOfEndedCore(first));
    ASSERT_TRUE(t.Until([&] { return t.CoreRestartedAfter(first); }));
    QTest::qWait(3000);
    EXPECT_EQ(t.main.Connection()->GetState(), 0);
}

// The desktop proxy's store refuses writes (see UnwritableDesktopProxyStore); then the user
// connects. The core goes back to the configuration without nodes.
void ConnectWithTheStoreNotWritable(FaultTable& t)
{
    ASSERT_TRUE(platform::SetDesktopDirect({})); // the store is there and in use
    bool refused = false, groupLoaded = false;
    {
        velmor::test::UnwritableDesktopProxyStore broken;
        ASSERT_TRUE(broken.ok());
        ASSERT_TRUE(t.Until([] { return !platform::SetDesktopDirect({}); })) << "the store still takes writes";
        t.Click(t.main, "connect_touch");
        refused = t.Until([&] { return t.PageSays(kRefused); });
        groupLoaded = t.NodesLoaded();
    }
    ASSERT_TRUE(refused) << t.Page();
    EXPECT_FALSE(groupLoaded);
}

// The user's own proxy on 127.0.0.1 is in force when the program starts (and cleans up
// after an earlier run).
void SetTheUsersOwnLocalProxy()
{
    ASSERT_TRUE(platform::SetDesktopManualProxy("127.0.0.1", 3128, {}));
    CleanUpAfterEarlierRun();
}

void Nothing(FaultTable&) {}

INSTANTIATE_TEST_SUITE_P(Rows, FaultTable,
    ::testing::Values(FaultRow{"CoreKilledSoonAfterItsStart", true, KillSoonAfterStart, {"none", kCoreNotRunning, false, 0}},
        FaultRow{"CoreKilledSoonAfterItsStartThenSeen", true, KillSoonAfterStartThenSeeTheConsole,
            {"manual", kConnected, true, 1}},
        FaultRow{"HttpPortTakenWhileTheCoreIsDown", true, TakeThePortWhileTheCoreIsDown, {"manual", kConnected, true, 1}},
        FaultRow{"CoreHostKilled", true, KillTheCoreHost, {"manual", kConnected, true, 1}},
        FaultRow{"CoreKilledWhileSwitchedOff", true, SwitchOffThenKillTheCore,
            {"none", QStringLiteral("停止成功"), false, 1}},
        FaultRow{"ProxyStoreNotWritable", false, ConnectWithTheStoreNotWritable, {"none", kRefused, false, 1}},
        FaultRow{"StartedWithTheUsersOwnLocalProxy", false, Nothing,
            {"manual 127.0.0.1:3128", QStringLiteral("获取节点成功.."), false, 1}, SetTheUsersOwnLocalProxy}),
    [](const auto& info) { return std::string(info.param.name); });

// A clean exit while connected: the desktop proxy cleared, the cores gone, nothing of the
// program left in the runtime folder or the data directory's record.
TEST_F(FaultTable, ACleanExitLeavesNothing)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_NO_FATAL_FAILURE(ConnectNow());
    main.ExitApp();
    ASSERT_TRUE(main.IsDestroyed());
    EXPECT_EQ(DesktopProxy(), "none");
    EXPECT_TRUE(Until([] { return CoresRunning() == 0; }));
    EXPECT_EQ(RuntimeLeftovers(), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(startDir + "/Data/system_proxy.txt"));
}

// The run that a test kills: connected, it says where its core's proxy is and waits.
TEST_F(FaultTable, KilledWhileConnected)
{
    if (!std::getenv(kChildVariable))
        GTEST_SKIP() << "run by ProgramKilledWhileConnected as the run it kills";
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_NO_FATAL_FAILURE(ConnectNow());
    std::printf("connected: %s host %u core %u\n", Ours().c_str(), processes->GetHelperProcess().processId, CoreId());
    std::fflush(stdout);
    Until([] { return false; }, 600000);
}

// The program killed (SIGKILL) while connected, then started again: the start-up finds the
// desktop pointing at the dead core and the core host's files, and takes away both.
TEST(ProgramKilledWhileConnected, IsCleanedUpAfterAtTheNextStart)
{
    velmor::test::TempDir startDir;
    // The desktop proxy's store and the runtime folder of this test.
    std::map<std::string, std::string> env = velmor::test::DesktopProxyEnvironment();
    env.merge(velmor::test::RuntimeEnvironment());
    env[kChildVariable] = "1";
    env[kStartDirVariable] = startDir.path();
    velmor::test::ChildProcess killed(
        {velmor::test::BinPath(std::string("fault_tests") + velmor::test::kProgramSuffix),
            "--gtest_filter=FaultTable.KilledWhileConnected"},
        {{}, env, {}});
    ASSERT_TRUE(velmor::test::WaitFor([&] { return killed.output().find("connected: ") != std::string::npos; },
        std::chrono::seconds(90)))
        << killed.output();
    std::string said = killed.output().substr(killed.output().find("connected: ") + 11);
    char proxy[64] = {};
    unsigned host = 0, core = 0;
    ASSERT_EQ(std::sscanf(said.c_str(), "manual %63s host %u core %u", proxy, &host, &core), 3) << said;
    const velmor::test::WatchedProcess watchedHost(host), watchedCore(core);
    killed.signal(SIGKILL);
    killed.wait();
    ASSERT_TRUE(velmor::test::WaitFor([&] { return watchedHost.Gone() && watchedCore.Gone(); }));
    // What the killed run left: the desktop pointing at its dead core, its record, the
    // core host's console channel. Windows takes the channel (a named pipe) away with the
    // core host that held it, so there nothing of it is left for the start-up.
    ASSERT_EQ(DesktopProxy(), std::string("manual ") + proxy);
    ASSERT_TRUE(fs::exists(startDir.file("Data/system_proxy.txt")));
    if (velmor::test::RuntimeNamesOutliveTheirHolders()) {
        ASSERT_FALSE(RuntimeLeftovers().empty());
    }

    // Started again.
    CApp app;
    app.CreateMembers();
    app.InitDirectories(startDir.path());
    CleanUpAfterEarlierRun();
    EXPECT_EQ(DesktopProxy(), "none");
    EXPECT_EQ(RuntimeLeftovers(), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(startDir.file("Data/system_proxy.txt")));
}

} // namespace
