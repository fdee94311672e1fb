// Faults a user meets with the main window connected (or not): cores and core hosts that
// die, a port taken while the core is down, a desktop proxy store that refuses writes.
// Each row ends with the desktop proxy as the key file has it, what the page shows, how
// many cores run under this program and what is left in the runtime folder.
#include <csignal>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include <QTest>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "DesktopProxyProbe.h"
#include "GSettingsSandbox.h"
#include "Ports.h"
#include "ProgramFixture.h"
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
    const std::string core = fs::weakly_canonical(velmor::test::BinPath("Assets/syscode")).string();
    auto parentOf = [](const std::string& pid) {
        std::ifstream stat("/proc/" + pid + "/stat");
        std::string line;
        std::getline(stat, line);
        size_t close = line.rfind(')');
        if (close == std::string::npos)
            return -1;
        char state = 0;
        int ppid = -1;
        std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid);
        return state == 'Z' ? -1 : ppid;
    };
    int count = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::error_code linkEc;
        if (fs::read_symlink(entry.path() / "exe", linkEc).string() != core || linkEc)
            continue;
        int host = parentOf(pid);
        if (host > 0 && parentOf(std::to_string(host)) == getpid())
            ++count;
    }
    return count;
}

// The names in the runtime folder of this test process.
std::vector<std::string> RuntimeLeftovers()
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(std::getenv("XDG_RUNTIME_DIR"), ec))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Set in the environment of a run of this program that a test kills.
constexpr char kChildVariable[] = "VELMOR_FAULT_CHILD";

// The runtime folder of the program's core hosts is a private one of this test process.
class PrivateRuntimeFolder final : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (std::getenv(kChildVariable))
            return; // a killed run's: the folder of the test that runs it
        dir_ = std::make_unique<velmor::test::TempDir>();
        fs::permissions(dir_->path(), fs::perms::owner_all, fs::perm_options::replace);
        setenv("XDG_RUNTIME_DIR", dir_->path().c_str(), 1);
    }
    void TearDown() override { dir_.reset(); }

private:
    std::unique_ptr<velmor::test::TempDir> dir_;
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
    using ProgramFixture::Until;
    void Open() { OpenMainWindow(main); }
    void ConnectNow()
    {
        Click(main, "connect_touch");
        ASSERT_TRUE(Until([&] { return TextOf(main, "text_touch") == kConnected; })) << Page();
        ASSERT_EQ(DesktopProxy(), Ours());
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
        // At most the console channel of the running core host.
        std::vector<std::string> left = RuntimeLeftovers();
        std::string channel = fs::path(processes->GetConsoleChannel()).filename().string();
        for (const std::string& name : left)
            EXPECT_EQ(name, channel) << "left in the runtime folder";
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
// by someone else and fails; the desktop never routes to the other program.
void TakeThePortWhileTheCoreIsDown(FaultTable& t)
{
    const uint32_t first = t.CoreId();
    KillSoonAfterStart(t);
    velmor::test::ListeningSocket other(static_cast<uint16_t>(t.main.Config()->GetHttpPort()));
    ASSERT_TRUE(other.ok());
    ASSERT_NO_FATAL_FAILURE(t.PressKeyInConsoleOfEndedCore(first));
    ASSERT_TRUE(t.Until([&] {
        return t.CoreRestartedAfter(first) && t.PageSays(kRefused);
    })) << t.Page();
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
    const uint32_t first = t.CoreId();
    t.KillCore();
    ASSERT_TRUE(t.Until([&] { return !t.app->IsCoreRunning(); }));
    ASSERT_NO_FATAL_FAILURE(t.PressKeyInConsoleOfEndedCore(first));
    ASSERT_TRUE(t.Until([&] { return t.CoreRestartedAfter(first); }));
    QTest::qWait(3000);
    EXPECT_EQ(t.main.Connection()->GetState(), 0);
}

// The store's folder turns into a file, so GSettings finds nowhere to write; then the user
// connects. The core goes back to the configuration without nodes.
void ConnectWithTheStoreNotWritable(FaultTable& t)
{
    const fs::path store = fs::path(velmor::test::SettingsHome()) / "glib-2.0" / "settings";
    ASSERT_TRUE(platform::SetDesktopDirect({})); // the store is there and in use
    fs::remove_all(store);
    std::ofstream(store.string()) << "not a folder";
    fs::permissions(store, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
    ASSERT_TRUE(t.Until([] { return !platform::SetDesktopDirect({}); })) << "the store still takes writes";
    t.Click(t.main, "connect_touch");
    bool refused = t.Until([&] { return t.PageSays(kRefused); });
    ClashApi api(t.main.Config()->GetControllerPort(), t.main.Config()->GetControllerSecret());
    const bool groupLoaded = api.GetProxies().proxies.count("Proxy") == 1;
    fs::remove(store);
    fs::create_directories(store);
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
        FaultRow{"HttpPortTakenWhileTheCoreIsDown", true, TakeThePortWhileTheCoreIsDown, {"none", kRefused, false, 1}},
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

bool Gone(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    return !std::getline(stat, line) || line.find(") Z ") != std::string::npos;
}

// The program killed (SIGKILL) while connected, then started again: the start-up finds the
// desktop pointing at the dead core and the core host's files, and takes away both.
TEST(ProgramKilledWhileConnected, IsCleanedUpAfterAtTheNextStart)
{
    velmor::test::TempDir startDir;
    velmor::test::ChildProcess killed({velmor::test::BinPath("fault_tests"), "--gtest_filter=FaultTable.KilledWhileConnected"},
        {{}, {{kChildVariable, "1"}, {velmor::test::kSharedSettingsHome, velmor::test::SettingsHome()},
                 {kStartDirVariable, startDir.path()}, {"XDG_RUNTIME_DIR", std::getenv("XDG_RUNTIME_DIR")}},
            {}});
    ASSERT_TRUE(velmor::test::WaitFor([&] { return killed.output().find("connected: ") != std::string::npos; },
        std::chrono::seconds(90)))
        << killed.output();
    std::string said = killed.output().substr(killed.output().find("connected: ") + 11);
    char proxy[64] = {};
    unsigned host = 0, core = 0;
    ASSERT_EQ(std::sscanf(said.c_str(), "manual %63s host %u core %u", proxy, &host, &core), 3) << said;
    killed.signal(SIGKILL);
    killed.wait();
    ASSERT_TRUE(velmor::test::WaitFor([&] { return Gone(static_cast<pid_t>(host)) && Gone(static_cast<pid_t>(core)); }));
    // What the killed run left: the desktop pointing at its dead core, its record, the
    // core host's console channel.
    ASSERT_EQ(DesktopProxy(), std::string("manual ") + proxy);
    ASSERT_TRUE(fs::exists(startDir.file("Data/system_proxy.txt")));
    ASSERT_FALSE(RuntimeLeftovers().empty());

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
