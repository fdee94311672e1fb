// Starting the core, watching it, and switching the connection on and off: the program's
// own core host runs the stand-in core, and the desktop proxy is a private GSettings store
// (on Windows the Internet settings of the test's user).
#include "core/ConnectMage.h"

#include <csignal>
#include <filesystem>
#include <functional>
#include <fstream>
#include <random>

#ifdef _WIN32 // the descriptors a child could inherit are the system's own kind (one case below)
#include <winsock2.h>
#include <windows.h>
#undef SetCurrentDirectory // the platform layer's, not the system's

#include "platform/WinText.h"
#else
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <nlohmann/json.hpp>
#include <gtest/gtest.h>

#include "BuildPaths.h"
#include "ChildProcess.h"
#include "DesktopProxyProbe.h"
#include "HeldPorts.h"
#include "LogCapture.h"
#include "Ports.h"
#include "PrivateNetwork.h"
#include "ProcessTree.h"
#include "RuntimeNames.h"
#include "SystemConventions.h"
#include "TempDir.h"
#include "app/App.h"
#include "app/FailureReport.h"
#include "app/NotifyEvents.h"
#include "PolledNotifyTimer.h"
#include "core/ClashApi.h"
#include "core/ClashConfig.h"
#include "core/ProcessManager.h"
#include "core/SystemProxy.h"
#include "platform/AppIdentity.h"
#include "platform/ConsoleChannel.h"
#include "platform/FileSystem.h"
#include "platform/NetTables.h"
#include "platform/Process.h"
#include "platform/TextCodec.h"
#include "platform/WinError.h"
#include "service/records/NodeListResult.h"

using velmor::test::ReadFile;
using velmor::test::TempDir;
using velmor::test::WaitFor;
using namespace std::chrono_literals;

namespace {

struct Seen {
    std::string cls;
    int32_t code;
    std::u16string text;
};

// The program as the main window leaves it: state with the fixture's nodes, the data
// directory locked, the notify centre ticked by the test, the process manager with the
// program as core host, and the program's folder as the current directory.
class CoreFixture : public ::testing::Test {
protected:
    CoreFixture()
    {
        velmor::test::UseTheTestsDesktopProxyStore();
        std::filesystem::create_directory(start.file("Data"));
        app.CreateMembers();
        app.InitDirectories(start.path());
        app.CreateConfigDir();
        platform::OpenDirectoryLocked(start.file("Data"));
        platform::SetAppUserModelId(u"com.orvanta.velmor");
        saved = platform::CurrentDirectory();
        platform::SetCurrentDirectory(velmor::test::BinDir());

        nlohmann::json fixture = nlohmann::json::parse(ReadFile(VELMOR_NODE_FIXTURE));
        nlohmann::json reply{{"ret", 1}, {"msg", ""}, {"data", fixture["nodes"]}};
        EXPECT_TRUE(app.GetNodeList()->Parse(reply.dump()));

        auto t = std::make_unique<PolledNotifyTimer>();
        timer = t.get();
        center = new SNotifyCenter(std::move(t));
        manager.SetModule(velmor::test::BinPath(std::string("velmor") + velmor::test::kProgramSuffix));
        config = std::make_unique<CLashConfig>();
        center->Subscribe(EventConnect::EventID, [this](EventArgs* e) { Record(e); });
        center->Subscribe(EventClashPreOceeQut::EventID, [this](EventArgs* e) { Record(e); });
    }

    ~CoreFixture() override
    {
        // The exit sequence: the proxy cleared, the core stopped, its host closed.
        ClearSystemProxy();
        manager.RequestStop();
        if (auto core = manager.GetCoreProcess(); core.process)
            core.process->WaitForExit(3000);
        manager.Close();
        if (connect)
            connect->StopTasks();
        config.reset();
        connect.reset();
        delete center;
        platform::SetCurrentDirectory(saved);
    }

    void Record(EventArgs* e)
    {
        const NotifyPayload* p = PayloadOf(e);
        seen.push_back({e->GetObjectClass(), p->NotifyEventCode, p->text});
    }

    void StartCore()
    {
        ASSERT_TRUE(config->WriteBaseConfig());
        ASSERT_NO_FATAL_FAILURE(LaunchCore());
    }

    // The core on the base configuration written, and the connection over it.
    void LaunchCore(CProcessManager::State expected = CProcessManager::kRunning)
    {
        config->StartCore();
        ASSERT_EQ(manager.GetState(), expected);
        connect = std::make_unique<CConnectMage>();
        connect->SetConfig(config.get());
        connect->EnsureApi();
    }

    // The connect to a node, and what it said.
    std::optional<Seen> ConnectTo(const std::string& node)
    {
        connect->SetNodeName(node);
        connect->PostConnect();
        return Next("on_event_connect");
    }

    // Ticks until an event of the class arrives that was not taken before, or until
    // stop (when given) holds.
    std::optional<Seen> Next(const std::string& cls, std::chrono::milliseconds bound = 30s,
        const std::function<bool()>& stop = {})
    {
        std::optional<Seen> found;
        WaitFor(
            [&] {
                if (stop && stop())
                    return true;
                if (timer->TakeDue())
                    center->OnTimer();
                for (size_t i = taken; i < seen.size(); ++i) {
                    if (seen[i].cls == cls) {
                        found = seen[i];
                        taken = i + 1;
                        return true;
                    }
                }
                return false;
            },
            bound);
        return found;
    }

    // The desktop's proxy as other programs read it, and the setting that points at our core.
    static std::string Desktop() { return velmor::test::DesktopProxyState(); }
    std::string Ours() { return "manual 127.0.0.1:" + std::to_string(config->GetHttpPort()); }

    // Replaces the node list as a node-list task does.
    void LoadNodes(const nlohmann::json& nodes)
    {
        auto lock = app.WriteRecords();
        ASSERT_TRUE(app.GetNodeList()->Parse(nlohmann::json{{"ret", 1}, {"msg", ""}, {"data", nodes}}.dump()));
    }

    // The group "Proxy" as the running core has it.
    CoreProxy Group()
    {
        ClashApi api(config->GetControllerPort(), config->GetControllerSecret());
        CoreProxies proxies = api.GetProxies();
        auto group = proxies.proxies.find("Proxy");
        return group == proxies.proxies.end() ? CoreProxy{} : group->second;
    }

    // The path of the last configuration the core says it loaded, as its console shows it.
    std::string LastLoaded()
    {
        auto reply = platform::ConsoleChannelRequest(manager.GetConsoleChannel(), "output 0");
        std::string text = reply ? *reply : std::string();
        size_t at = text.rfind("\nloaded ");
        if (at == std::string::npos)
            return {};
        at += 8;
        return text.substr(at, text.find(": ", at) - at);
    }
    // Whether the core's console comes to show path as the last configuration loaded.
    bool Loaded(const std::string& path)
    {
        return WaitFor([&] { return LastLoaded() == path; });
    }
    // The core runs the base configuration: no group "Proxy", nothing goes through a node.
    void ExpectOnTheBase()
    {
        EXPECT_TRUE(Loaded(DataFile("config_info.yaml"))) << LastLoaded();
        EXPECT_EQ(Group().name, "");
    }
    std::string DataFile(const char* name) { return start.file(std::string("Data/Config/") + name); }

    velmor::test::PrivateNetwork network; // first: before any thread or child
    TempDir start;
    std::string saved;
    CApp app;
    CProcessManager manager;
    PolledNotifyTimer* timer = nullptr;
    SNotifyCenter* center = nullptr;
    std::unique_ptr<CLashConfig> config;
    std::unique_ptr<CConnectMage> connect;
    std::vector<Seen> seen;
    size_t taken = 0;
};

TEST_F(CoreFixture, ConnectLoadsTheNodeSetsTheProxyAndSwitchOffLoadsTheBase)
{
    ASSERT_NO_FATAL_FAILURE(StartCore());
    EXPECT_TRUE(app.IsCoreRunning());
    auto e = ConnectTo("香港 01");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 2);
    EXPECT_EQ(e->text, u"连接成功");
    EXPECT_EQ(connect->GetState(), 2);
    EXPECT_EQ(Desktop(), Ours());

    // The core runs the full configuration now: its group offers the nodes.
    ClashApi api(config->GetControllerPort(), config->GetControllerSecret());
    CoreProxies proxies = api.GetProxies();
    EXPECT_GT(proxies.proxies.size(), 3u);

    // Switch-off: the base configuration holds no proxies; a success raises no event.
    ClearSystemProxy();
    connect->PostDisconnect();
    EXPECT_EQ(connect->GetState(), 0);
    EXPECT_FALSE(Next("on_event_connect", 2s).has_value());
    EXPECT_EQ(Desktop(), "none");
}

nlohmann::json TestNode(const std::string& name, const std::string& type, int64_t port, int users,
    const std::string& country, const std::string& method = "aes-256-gcm")
{
    return {{"id", 1}, {"name", name}, {"host", "node.example"}, {"group", "g"}, {"type", type}, {"method", method},
        {"passwd", "pw"}, {"uuid", "6f1c0a52-3d1b-4c3e-9b1e-0a2f7d8c9e10"}, {"v2_net", "tcp"}, {"v2_type", ""},
        {"v2_host", ""}, {"v2_path", ""}, {"v2_tls", "tls"}, {"v2_sni", ""}, {"sni", ""}, {"udp", 1}, {"port", port},
        {"online_users", users}, {"country_code", country}};
}

// The core's own names, a method in capitals, a method no core knows and ports that are
// none: the nodes the core would refuse get no entry, and the others keep working. The
// core runs from "Assets" with the files in the data directory, and SAFE_PATHS names the
// configuration folder after whatever the program was given.
TEST_F(CoreFixture, NodesTheCoreWouldRefuseLeaveTheOthersWorking)
{
#ifdef _WIN32 // what the core was given is read from outside on Linux only
    // Windows shows no other process's environment: the core's own checks tell what it got.
    // A configuration in the folder given loads, one in another folder is refused.
    TempDir elsewhere, other;
    setenv("SAFE_PATHS", elsewhere.path().c_str(), 1);
    ASSERT_NO_FATAL_FAILURE(StartCore());
    unsetenv("SAFE_PATHS");
    const std::string base = ReadFile(DataFile("config_info.yaml"));
    velmor::test::WriteFile(elsewhere.file("base.yaml"), base);
    velmor::test::WriteFile(other.file("base.yaml"), base);
    ClashApi api(config->GetControllerPort(), config->GetControllerSecret());
    auto load = [&](const std::string& path) { return api.ReloadConfig(platform::Utf8ToUtf16Lossy(path)); };
    ASSERT_TRUE(WaitFor([&] { return load(DataFile("config_info.yaml")); })) << "the controller did not come up";
    EXPECT_TRUE(load(elsewhere.file("base.yaml")));
    EXPECT_FALSE(load(other.file("base.yaml")));
    EXPECT_TRUE(load(DataFile("config_info.yaml")));
#else
    setenv("SAFE_PATHS", "/opt/elsewhere", 1);
    ASSERT_NO_FATAL_FAILURE(StartCore());
    unsetenv("SAFE_PATHS");
    // Read while the core is not in the middle of its exec, which shows an empty environment.
    const std::string environ = "/proc/" + std::to_string(manager.GetCoreProcess().processId) + "/environ";
    const std::string expected = std::string("SAFE_PATHS=/opt/elsewhere:") + start.path() + "/Data/Config";
    EXPECT_TRUE(WaitFor([&] { return ReadFile(environ).find(expected + '\0') != std::string::npos; }))
        << ReadFile(environ);
#endif

    nlohmann::json nodes = nlohmann::json::array();
    for (const char* reserved : {"DIRECT", "REJECT", "REJECT-DROP", "PASS", "COMPATIBLE", "GLOBAL", "Proxy"})
        nodes.push_back(TestNode(reserved, "trojan", 443, 1, "jp"));
    nodes.push_back(TestNode("HK ss", "shadowsocks", 8388, 5, "hk", "AES-256-GCM"));
    nodes.push_back(TestNode("unknown method", "shadowsocks", 8388, 1, "jp", "aes-512-gcm"));
    nodes.push_back(TestNode("port too large", "trojan", 2147483647, 1, "jp"));
    nodes.push_back(TestNode("port negative", "v2ray", -1, 1, "jp"));
    nodes.push_back(TestNode("port zero", "shadowsocks", 0, 1, "jp"));
    nodes.push_back(TestNode("JP vmess", "v2ray", 443, 9, "jp", "auto"));
    // One name in the file ("x" and U+FFFD): the first of the two has it.
    nodes.push_back(TestNode("x\xEF\xBF\xBE", "trojan", 443, 9, "jp"));
    nodes.push_back(TestNode("x\xEF\xBF\xBF", "trojan", 443, 9, "jp"));
    ASSERT_NO_FATAL_FAILURE(LoadNodes(nodes));

    connect->PostConnect();
    auto on = Next("on_event_connect");
    ASSERT_TRUE(on);
    EXPECT_EQ(on->text, u"连接成功");
    CoreProxy group = Group();
    EXPECT_EQ(group.all, (std::vector<std::string>{"HK ss", "JP vmess", "x\xEF\xBF\xBD"}));
    EXPECT_EQ(group.now, "HK ss");
    EXPECT_NE(ReadFile(start.file("Data/Config/config.yaml")).find("cipher: \"aes-256-gcm\""), std::string::npos);

    connect->SetNodeName("JP vmess");
    connect->PostSwitchNode();
    auto switched = Next("on_event_connect");
    ASSERT_TRUE(switched);
    EXPECT_EQ(switched->text, u"切换成功..点击断开");
    EXPECT_EQ(Group().now, "JP vmess");

    // Picked by the name the service gave it, the node is selected by the name the file holds.
    connect->SetNodeName("x\xEF\xBF\xBF");
    connect->PostSwitchNode();
    auto byWrittenName = Next("on_event_connect");
    ASSERT_TRUE(byWrittenName);
    EXPECT_EQ(byWrittenName->text, u"切换成功..点击断开");
    EXPECT_EQ(Group().now, "x\xEF\xBF\xBD");

    ClearSystemProxy();
    connect->PostDisconnect();
    EXPECT_FALSE(Next("on_event_connect", 2s).has_value());
    EXPECT_TRUE(WaitFor([&] { return Group().name.empty(); })) << "the core is back on the base configuration";
    EXPECT_EQ(Desktop(), "none");
}

// Connect with no node chosen, on lists whose least-loaded "hk" node gets no entry in the
// written file: each time a node of the file is selected. The rows run in order on one core.
TEST_F(CoreFixture, TheDefaultNodeIsOneTheCoreCanSelect)
{
    ASSERT_NO_FATAL_FAILURE(StartCore());
    const nlohmann::json usable = TestNode("HK usable", "trojan", 443, 6, "hk");
    const nlohmann::json japan = TestNode("JP", "v2ray", 443, 2, "jp", "auto");
    struct Row {
        const char* name;
        nlohmann::json nodes;
        std::string selected;
    } rows[] = {
        {"UnknownType", {TestNode("HK hysteria", "hysteria", 443, 1, "hk"), usable, japan}, "HK usable"},
        {"ReservedName", {TestNode("REJECT-DROP", "trojan", 443, 1, "hk"), japan, usable}, "HK usable"},
        {"PortOutOfRange",
            {TestNode("HK far", "trojan", 2147483647, 1, "hk"), TestNode("HK below", "shadowsocks", -1, 2, "hk"), usable},
            "HK usable"},
        {"UnknownCipher", {TestNode("HK odd method", "shadowsocks", 8388, 1, "hk", "rc4-sha"), usable}, "HK usable"},
        {"CipherInCapitals", {TestNode("HK caps", "shadowsocks", 8388, 1, "hk", "CHACHA20-IETF-POLY1305"), usable},
            "HK caps"},
        {"DuplicateName", {TestNode("Twin", "trojan", 443, 9, "jp"), TestNode("Twin", "shadowsocks", 8388, 1, "hk"), usable},
            "HK usable"},
        // No "hk" node in use now: the earlier default stays, for it still has an entry.
        {"EarlierDefaultStillWritten", {japan, TestNode("HK usable", "trojan", 443, 0, "hk")}, "HK usable"},
        // No "hk" node in use and the earlier default gone: the group's first member.
        {"NoDefaultAtAll", {TestNode("US", "trojan", 443, 3, "us"), japan}, "US"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NO_FATAL_FAILURE(LoadNodes(row.nodes));
        connect->PostConnect();
        auto e = Next("on_event_connect");
        ASSERT_TRUE(e);
        EXPECT_EQ(e->text, u"连接成功");
        EXPECT_EQ(Group().now, row.selected);
    }
}

// Switch-node, switch-off and connect posted back to back, in any order: they run in queue
// order, so the round ends as its last request says, the desktop proxy, the state and what
// the core has loaded agreeing. A task whose connection was switched off after it was
// posted says nothing; every other connect or switch says one thing.
TEST_F(CoreFixture, BackToBackTasksEndAsTheLastRequestSays)
{
    ASSERT_NO_FATAL_FAILURE(StartCore());
    connect->SetNodeName("香港 01");
    ClashApi api(config->GetControllerPort(), config->GetControllerSecret());
    std::mt19937 random(11);
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const bool endOn = round % 2 == 0;
        std::string posts;
        for (int i = 0; i < 3; ++i)
            posts += "SDC"[random() % 3];
        // Off: a switch-off, then a node switch that the base configuration refuses (it
        // says so, which tells the round has ended).
        posts += endOn ? "C" : "DS";
        // Posted while the core is held still: no task gets an answer from it before the
        // last one is queued.
        ProcessInformation core = manager.GetCoreProcess();
        ASSERT_TRUE(velmor::test::HoldStill(core.processId, true));
        int says = 0;
        for (size_t i = 0; i < posts.size(); ++i) {
            if (posts[i] == 'S')
                connect->PostSwitchNode();
            if (posts[i] == 'C')
                connect->PostConnect();
            if (posts[i] == 'D') {
                connect->PostDisconnect();
                ClearSystemProxy(); // as the switch does
            }
            if (posts[i] != 'D' && posts.find('D', i) == std::string::npos)
                ++says;
        }
        ASSERT_TRUE(velmor::test::HoldStill(core.processId, false));
        std::optional<Seen> last;
        for (int i = 0; i < says; ++i) {
            last = Next("on_event_connect");
            ASSERT_TRUE(last) << posts << ": " << i << " of " << says;
        }
        const bool groupLoaded = api.GetProxies().proxies.count("Proxy") == 1;
        if (endOn) {
            EXPECT_EQ(last->code, 2) << posts;
            EXPECT_EQ(last->text, u"连接成功");
            EXPECT_EQ(connect->GetState(), 2);
            EXPECT_EQ(Desktop(), Ours()) << posts;
            EXPECT_TRUE(groupLoaded) << posts;
        } else {
            EXPECT_EQ(last->code, 0) << posts;
            EXPECT_EQ(last->text, u"切换失败,可以重新尝试");
            EXPECT_EQ(connect->GetState(), 0);
            EXPECT_EQ(Desktop(), "none") << posts;
            EXPECT_FALSE(groupLoaded) << posts;
        }
    }
    EXPECT_FALSE(Next("on_event_connect", 1s).has_value()) << "a task spoke out of turn";
}

TEST_F(CoreFixture, ConnectOutcomes)
{
    ASSERT_NO_FATAL_FAILURE(StartCore());
    // A chosen node the core does not know: refused.
    connect->SetNodeName("no such node");
    connect->PostConnect();
    auto refused = Next("on_event_connect");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code, 0);
    EXPECT_EQ(refused->text, u"连接失败,可以重新尝试");
    EXPECT_EQ(Desktop(), "none");

    // No chosen node: the default node of the list is selected.
    connect->SetNodeName("");
    connect->PostConnect();
    auto viaDefault = Next("on_event_connect");
    ASSERT_TRUE(viaDefault);
    EXPECT_EQ(viaDefault->code, 2);

    // A base configuration the core refuses on switch-off (the file is gone) is written
    // again and loaded: the switch-off holds, without a word.
    std::filesystem::remove(std::filesystem::path(DataFile("config_info.yaml")));
    connect->PostDisconnect();
    EXPECT_FALSE(Next("on_event_connect", 2s).has_value());
    ExpectOnTheBase();
    EXPECT_TRUE(std::filesystem::exists(DataFile("config_info.yaml")));
}

// A list that gives the core no node to select (none at all, or none of a kind the core is
// given), with no node chosen: a failed connect, the core back on the base configuration,
// the desktop not pointed at it; once the list has a node again the connect works.
TEST_F(CoreFixture, AConnectWithNoNodeToSelectFails)
{
    ASSERT_NO_FATAL_FAILURE(StartCore());
    connect->SetNodeName("");
    const std::pair<const char*, nlohmann::json> lists[] = {
        {"empty", nlohmann::json::array()},
        {"no known kind", {TestNode("HK hysteria", "hysteria", 443, 3, "hk"), TestNode("JP x", "x", 443, 1, "jp")}},
    };
    for (const auto& [what, nodes] : lists) {
        SCOPED_TRACE(what);
        ASSERT_NO_FATAL_FAILURE(LoadNodes(nodes));
        velmor::test::LogCapture log;
        connect->PostConnect();
        auto e = Next("on_event_connect");
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, 0);
        EXPECT_EQ(e->text, u"连接失败,可以重新尝试");
        EXPECT_EQ(connect->GetState(), 0);
        EXPECT_EQ(Desktop(), "none");
        ExpectOnTheBase();
        EXPECT_EQ(log.Count("no node to select"), 1u) << log.Text();
        EXPECT_FALSE(Next("on_event_connect", 1s).has_value());
    }
    ASSERT_NO_FATAL_FAILURE(LoadNodes(nlohmann::json::array({TestNode("HK usable", "trojan", 443, 6, "hk")})));
    connect->PostConnect();
    auto on = Next("on_event_connect");
    ASSERT_TRUE(on);
    EXPECT_EQ(on->text, u"连接成功");
}

// Connected, then a node the core refuses: off in every respect, in system-proxy mode and in
// TUN mode: the state, the text, the desktop setting (cleared by the program, not by the
// test) and what the core has loaded (the base configuration, no group "Proxy"), so no
// traffic goes through a node while the switch shows off; the next press connects.
TEST_F(CoreFixture, ARefusedNodeLeavesTheCoreOnTheBaseConfiguration)
{
    ASSERT_NO_FATAL_FAILURE(StartCore());
    for (int32_t mode : {0, 1}) {
        SCOPED_TRACE(mode == 0 ? "system proxy" : "TUN");
        app.SetProxyMode(mode);
        const std::string full = DataFile(mode == 0 ? "config.yaml" : "tun_config.yaml");
        auto on = ConnectTo("香港 01");
        ASSERT_TRUE(on);
        ASSERT_EQ(on->code, 2);
        EXPECT_TRUE(Loaded(full)) << LastLoaded();
        EXPECT_EQ(Group().name, "Proxy");
        EXPECT_EQ(Desktop(), mode == 0 ? Ours() : "none");

        auto refused = ConnectTo("no such node");
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->code, 0);
        EXPECT_EQ(refused->text, u"连接失败,可以重新尝试");
        EXPECT_EQ(connect->GetState(), 0);
        EXPECT_EQ(Desktop(), "none");
        ExpectOnTheBase();
        EXPECT_FALSE(Next("on_event_connect", 1s).has_value());
    }
}

// The full configuration cannot be written (here a folder stands in its place; a full disk
// does the same): a connect says so and leaves the core on the base configuration, also
// when it was connected before, and a switch-off still takes the core off the nodes.
TEST_F(CoreFixture, AFullConfigurationThatCannotBeWrittenLeavesTheCoreOnTheBase)
{
    ASSERT_NO_FATAL_FAILURE(StartCore());
    const std::filesystem::path full(DataFile("config.yaml"));
    auto blockFull = [&] {
        std::filesystem::remove(full);
        std::filesystem::create_directory(full);
    };
    auto on = ConnectTo("香港 01");
    ASSERT_TRUE(on);
    ASSERT_EQ(on->code, 2);

    // Switch-off: no word, the core off the nodes.
    blockFull();
    connect->PostDisconnect();
    EXPECT_FALSE(Next("on_event_connect", 2s).has_value());
    ExpectOnTheBase();

    // Connected again, then a connect (another node picked) that cannot write.
    std::filesystem::remove(full);
    auto again = ConnectTo("香港 01");
    ASSERT_TRUE(again);
    ASSERT_EQ(again->code, 2);
    EXPECT_EQ(Group().name, "Proxy");
    blockFull();
    auto unwritten = ConnectTo("美国 01");
    ASSERT_TRUE(unwritten);
    EXPECT_EQ(unwritten->code, 0);
    EXPECT_EQ(unwritten->text, u"没有生成配置,检查系统是否有管理员");
    EXPECT_EQ(Desktop(), "none");
    ExpectOnTheBase();
    std::filesystem::remove(full);
}

// The core's file missing, or one the system cannot run: the start fails (nothing runs, the
// core-running flag is clear, the launch's names are gone), the log names the file and the
// system's reason, and a connect ends at once with state 0 and the text for a core that is
// not running, once.
TEST_F(CoreFixture, AMissingOrUnrunnableCoreFailsTheStartAndTheConnectSaysSo)
{
    velmor::test::PrivateRuntime runtime;
    enum Kind { kMissing, kFile, kNoRunBit, kFolder };
    struct Case {
        const char* what;
        Kind kind;
        std::string content;
        std::string reason;
    } cases[] = {
#ifdef _WIN32 // each system's loader refuses these files with its own reason
        {"missing", kMissing, "", platform::WinErrorText(ERROR_FILE_NOT_FOUND)},
        {"cut short", kFile, std::string("MZ\x90\x00\x03\x00", 6), platform::WinErrorText(ERROR_BAD_EXE_FORMAT)},
        {"a script", kFile, "#!/nonexistent/velmor-shell\n", platform::WinErrorText(ERROR_BAD_EXE_FORMAT)},
        {"a folder", kFolder, "", platform::WinErrorText(ERROR_ACCESS_DENIED)},
#else
        {"missing", kMissing, "", "No such file or directory"},
        {"cut short", kFile, std::string("\x7f" "ELF\x02\x01\x01\x00\x01", 9), "Exec format error"},
        {"interpreter missing", kFile, "#!/nonexistent/velmor-shell\n", "No such file or directory"},
        {"no run bit", kNoRunBit, "#!/bin/sh\nsleep 60\n", "Permission denied"},
        {"a folder", kFolder, "", "Permission denied"},
#endif
    };
    ASSERT_TRUE(config->WriteBaseConfig());
    connect = std::make_unique<CConnectMage>();
    connect->SetConfig(config.get());
    connect->EnsureApi();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir folder;
        std::filesystem::create_directory(folder.file("Assets"));
        const std::string core = folder.file(std::string("Assets/syscode") + velmor::test::kProgramSuffix);
        if (c.kind == kFile || c.kind == kNoRunBit) {
            velmor::test::WriteFile(core, c.content);
            std::filesystem::permissions(core, c.kind == kFile ? std::filesystem::perms::owner_all
                    : std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        } else if (c.kind == kFolder) {
            std::filesystem::create_directory(std::filesystem::path(platform::Utf8ToUtf16Lossy(core)));
        }
        velmor::test::LogCapture log;
        platform::SetCurrentDirectory(folder.path());
        app.SetCoreRunning(true); // as at start-up
        config->StartCore();
        platform::SetCurrentDirectory(velmor::test::BinDir());
        EXPECT_EQ(manager.GetState(), CProcessManager::kIdle);
        EXPECT_FALSE(manager.GetHelperProcess().process);
        EXPECT_FALSE(app.IsCoreRunning());
        EXPECT_EQ(log.Count("the core " + core + " could not be started: " + c.reason), 1u) << log.Text();
        if (velmor::test::RuntimeNamesOutliveTheirHolders()) {
            EXPECT_EQ(velmor::test::RuntimeLeftovers(), std::vector<std::string>{});
        }

        connect->PostConnect();
        auto e = Next("on_event_connect");
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, 0);
        EXPECT_EQ(e->text, u"内核没有启动，重启电脑或者备用软件");
        EXPECT_EQ(connect->GetState(), 0);
        EXPECT_FALSE(Next("on_event_connect", 1s).has_value());
    }
}

// Another local program bound the controller port after it was chosen and before the core
// could: the core runs on without its controller, as a current core does. The connect and
// the switch-off fail, nothing reaches that program, and the desktop is not pointed at
// the core. What the other program was sent is checked as soon as it was sent anything,
// whether or not the connect ever ends.
TEST_F(CoreFixture, AControllerPortHeldByAnotherProgramIsSentNothing)
{
    ASSERT_TRUE(config->WriteBaseConfig());
    const auto port = static_cast<uint16_t>(config->GetControllerPort());
    velmor::test::HeldPorts other(port, static_cast<uint16_t>(port + 1));
    ASSERT_EQ(other.count(), 1u) << "the controller port was taken meanwhile";
    ASSERT_NO_FATAL_FAILURE(LaunchCore());
    const uint32_t core = manager.GetCoreProcess().processId;
    ASSERT_TRUE(WaitFor([&] { return platform::ProcessOwnsLoopbackListener(core, static_cast<uint16_t>(config->GetHttpPort())); }))
        << "the core did not come up";
    const std::string secret = config->GetControllerSecret();
    ASSERT_FALSE(secret.empty());
    const auto sentAnything = [&] { return !other.received().empty(); };
    const auto sent = [&] {
        const std::string received = other.received();
        return received.find(secret) != std::string::npos ? "the controller secret reached the other program:\n" + received
                                                            : received;
    };

    velmor::test::LogCapture log;
    connect->SetNodeName("香港 01");
    connect->PostConnect();
    auto refused = Next("on_event_connect", 30s, sentAnything);
    ASSERT_EQ(sent(), "") << "the other program was sent something";
    ASSERT_TRUE(refused);
    EXPECT_EQ(std::make_pair(refused->code, refused->text), std::make_pair(0, std::u16string(u"内核没有启动，重启电脑或者备用软件")));
    EXPECT_NE(Desktop(), Ours());
    const std::string notTheCores = "the listener on the controller port 127.0.0.1:" + std::to_string(port) + " is not the core's";
    EXPECT_EQ(log.Count(notTheCores), 1u) << log.Text();

    connect->PostDisconnect();
    auto off = Next("on_event_connect", 30s, sentAnything);
    ASSERT_EQ(sent(), "") << "the other program was sent something";
    ASSERT_TRUE(off);
    EXPECT_EQ(off->code, 0);

    EXPECT_TRUE(app.IsCoreRunning()) << "the core runs on without its controller";
}

// Another program binds the core's HTTP or SOCKS port after the base configuration names it
// and before the core can (the core then runs without that listener, as a current core
// does): the connect finds it, writes the base configuration again with a free port in its
// place, starts the core anew on it, says so in the log with both ports and the holder, and
// connects. The desktop and the page get the port the core holds; the other program is sent
// nothing, and the core's restart is no unasked end.
class ProxyPortTaken : public CoreFixture, public ::testing::WithParamInterface<std::string> {};

TEST_P(ProxyPortTaken, TheConnectMovesTheCoreToAFreePort)
{
    const bool http = GetParam() == "HTTP";
    ASSERT_TRUE(config->WriteBaseConfig());
    const int32_t takenPort = http ? config->GetHttpPort() : config->GetSocksPort();
    const int32_t otherPort = http ? config->GetSocksPort() : config->GetHttpPort();
    const auto port = static_cast<uint16_t>(takenPort);
    velmor::test::HeldPorts other(port, static_cast<uint16_t>(port + 1));
    ASSERT_EQ(other.count(), 1u) << "the port was taken meanwhile";
    velmor::test::LogCapture log;
    platform::SetCurrentDirectory(velmor::test::BinDir());
    ASSERT_NO_FATAL_FAILURE(LaunchCore());
    const uint32_t first = manager.GetCoreProcess().processId;

    auto on = ConnectTo("香港 01");
    ASSERT_TRUE(on);
    EXPECT_EQ(std::make_pair(on->code, on->text), std::make_pair(2, std::u16string(u"连接成功"))) << log.Text();
    const int32_t moved = http ? config->GetHttpPort() : config->GetSocksPort();
    EXPECT_NE(moved, takenPort);
    EXPECT_EQ(http ? config->GetSocksPort() : config->GetHttpPort(), otherPort);
    const uint32_t core = manager.GetCoreProcess().processId;
    EXPECT_NE(core, first) << "the core was not started again";
    EXPECT_TRUE(app.IsCoreRunning());
    for (int32_t held : {config->GetHttpPort(), config->GetSocksPort()})
        EXPECT_TRUE(platform::ProcessOwnsLoopbackListener(core, static_cast<uint16_t>(held))) << held;
    EXPECT_EQ(Desktop(), Ours());
    const std::string base = ReadFile(DataFile("config_info.yaml"));
    EXPECT_NE(base.find((http ? "port: " : "socks-port: ") + std::to_string(moved) + "\r\n"), std::string::npos) << base;
    EXPECT_EQ(log.Count("the core's " + GetParam() + " port 127.0.0.1:" + std::to_string(takenPort) + " is held by process "
                  + std::to_string(other.pid()) + " ("),
        1u)
        << log.Text();
    EXPECT_EQ(log.Count("velmor_port_holder"), 1u) << log.Text();
    EXPECT_EQ(log.Count(": the core is started again on 127.0.0.1:" + std::to_string(config->GetHttpPort())
                  + " (HTTP) and 127.0.0.1:" + std::to_string(config->GetSocksPort()) + " (SOCKS)"),
        1u)
        << log.Text();
    EXPECT_EQ(other.received(), "") << "the other program was sent something";
    EXPECT_FALSE(Next("on_event_clash_qut", 1s).has_value());

    // A connect after it finds the core's own ports and stays on them.
    auto again = ConnectTo("香港 01");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->code, 2);
    EXPECT_EQ(manager.GetCoreProcess().processId, core);
}

INSTANTIATE_TEST_SUITE_P(Ports, ProxyPortTaken, ::testing::Values("HTTP", "SOCKS"),
    [](const auto& info) { return info.param; });

// Another program holds the whole range of the HTTP port: the core listens on a port the
// system gave, the connect works, and the desktop is pointed at the core's port, never at
// the other program's.
TEST_F(CoreFixture, AHttpRangeHeldWholeByAnotherProgramGivesWay)
{
    std::unique_ptr<velmor::test::HeldPorts> other = velmor::test::HeldPorts::Neighbours(8);
    ASSERT_TRUE(other) << "could not hold 8 neighbouring ports";
    CorePortRanges ranges;
    ranges.httpFirst = other->first();
    ranges.httpEnd = other->end();
    config = std::make_unique<CLashConfig>(ranges);
    ASSERT_NO_FATAL_FAILURE(StartCore());
    const int32_t http = config->GetHttpPort();
    EXPECT_TRUE(http < ranges.httpFirst || http >= ranges.httpEnd) << http;
    auto on = ConnectTo("香港 01");
    ASSERT_TRUE(on);
    EXPECT_EQ(on->text, u"连接成功");
    EXPECT_TRUE(platform::ProcessOwnsLoopbackListener(manager.GetCoreProcess().processId, static_cast<uint16_t>(http)));
    EXPECT_EQ(Desktop(), Ours());
    EXPECT_EQ(other->received(), "");
}

// A full disk at start-up: this run cannot write its base configuration, and the core is
// not started on the one an earlier run left (with that run's ports and secret); the log
// says why, and a connect says the core is not running.
TEST_F(CoreFixture, TheCoreStartsOnlyOnABaseConfigurationOfThisRun)
{
    const std::string earlier = start.file("Data/Config/config_info.yaml");
    const uint16_t port = velmor::test::PickFreePort();
    const std::string text = "port: " + std::to_string(port) + "\r\nsocks-port: 0\r\nallow-lan: false\r\n"
        "external-controller: 127.0.0.1:" + std::to_string(velmor::test::PickFreePort()) + "\r\n";
    velmor::test::WriteFile(earlier, text);
    {
        velmor::test::WritesRefused refused(earlier);
        ASSERT_TRUE(refused.ok());
        EXPECT_FALSE(config->WriteBaseConfig());
    }
    velmor::test::LogCapture log;
    platform::SetCurrentDirectory(velmor::test::BinDir()); // the program's folder, as the fixture has it
    ASSERT_NO_FATAL_FAILURE(LaunchCore(CProcessManager::kIdle));
    EXPECT_FALSE(app.IsCoreRunning());
    EXPECT_FALSE(velmor::test::CanConnect(port)) << "a core listens on the earlier run's port";
    EXPECT_EQ(ReadFile(earlier), text);
    EXPECT_EQ(log.Count("the core is not started: this run could not write its base configuration"), 1u) << log.Text();

    auto refused = ConnectTo("香港 01");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->text, u"内核没有启动，重启电脑或者备用软件");
}

// Once the exit has begun, a connect that would move the core off a taken port (a restart
// on a connection worker) starts nothing: the core the exit stops is the last one.
TEST_F(CoreFixture, OnceTheExitBeganNoCoreIsStartedAgain)
{
    ASSERT_NO_FATAL_FAILURE(StartCore());
    const auto http = static_cast<uint16_t>(config->GetHttpPort());
    config->RefuseStarts();
    EXPECT_FALSE(config->RestartCore());
    EXPECT_EQ(manager.GetState(), CProcessManager::kIdle);
    config->StartCore();
    EXPECT_EQ(manager.GetState(), CProcessManager::kIdle);
    EXPECT_TRUE(velmor::test::WaitFor([&] { return !velmor::test::CanConnect(http); }))
        << "a core still listens on " << http;
}

TEST_F(CoreFixture, WithoutAConfigurationOrACoreTheConnectSaysWhy)
{
    connect = std::make_unique<CConnectMage>();
    connect->PostConnect(); // no configuration object, no controller client
    auto missing = Next("on_event_connect");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->text, u"连失败缺少相关组件,重启电脑或者备用软件");

    app.SetCoreRunning(false);
    connect->PostConnect();
    auto notRunning = Next("on_event_connect");
    ASSERT_TRUE(notRunning);
    EXPECT_EQ(notRunning->code, 0);
    EXPECT_EQ(notRunning->text, u"内核没有启动，重启电脑或者备用软件");

    connect->PostDisconnect();
    auto off = Next("on_event_connect");
    ASSERT_TRUE(off);
    EXPECT_EQ(off->text, u"连失败缺少相关组件,重启电脑或者备用软件");
}

// How a core killed by SIGKILL (on Windows: terminated with its exit code) is said in the log.
#ifdef _WIN32 // each system says a killed process's end in its own words
constexpr char kKilledCore[] = ": exit code 137";
#else
constexpr char kKilledCore[] = ": killed by signal 9 (Killed)";
#endif
constexpr char kShortRunWait[] = "the core ran less than 5.0 s: it is started again once a key is pressed in its "
                                 "console, which keeps what it wrote (tray item \"显示控制台\")";

TEST_F(CoreFixture, ACoreThatDiesSoonIsReportedOnceItsConsoleWasSeen)
{
    velmor::test::LogCapture log;
    platform::SetCurrentDirectory(velmor::test::BinDir()); // the program's folder, as the fixture has it
    ASSERT_NO_FATAL_FAILURE(StartCore());
    center->AddEvent<EventClashPreOceeQut>();
    ProcessInformation core = manager.GetCoreProcess();
    EXPECT_EQ(log.Count(" runs as process " + std::to_string(core.processId) + ", on the ports "), 1u) << log.Text();
    core.process->Terminate();
    ASSERT_TRUE(WaitFor([&] { return !app.IsCoreRunning(); }));
    // Short run: nothing until the core host has gone (a key in its console); the log says
    // how the core ended and where the user lets it go.
    EXPECT_FALSE(Next("on_event_clash_qut", 500ms).has_value());
    EXPECT_EQ(manager.GetState(), CProcessManager::kRunning);
    EXPECT_TRUE(WaitFor([&] { return log.Count(kShortRunWait) == 1; })) << log.Text();
    EXPECT_EQ(log.Count(" ended unasked after "), 1u) << log.Text();
    EXPECT_EQ(log.Count(kKilledCore), 1u) << log.Text();
    // The key once the console shows the end (before that it would reach the ended core's
    // terminal).
    ASSERT_TRUE(WaitFor([&] { return manager.QueryCoreExit().has_value(); }));
    platform::ConsoleChannelRequest(manager.GetConsoleChannel(), "key 0d");
    auto ended = Next("on_event_clash_qut");
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->code, 200);
    EXPECT_EQ(manager.GetState(), CProcessManager::kIdle);

    // A connect meanwhile is refused; after a restart it works again.
    connect->PostConnect();
    auto refused = Next("on_event_connect");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->text, u"内核没有启动，重启电脑或者备用软件");
    config->StartCore();
    EXPECT_TRUE(app.IsCoreRunning());
    connect->SetNodeName("香港 01");
    connect->PostConnect();
    auto back = Next("on_event_connect");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->code, 2);
}

TEST_F(CoreFixture, ACoreThatRanLongIsReportedAtOnce)
{
    ASSERT_NO_FATAL_FAILURE(StartCore());
    center->AddEvent<EventClashPreOceeQut>();
    std::this_thread::sleep_for(5200ms); // a long run
    velmor::test::LogCapture log;
    platform::SetCurrentDirectory(velmor::test::BinDir());
    manager.GetCoreProcess().process->Terminate();
    auto ended = Next("on_event_clash_qut");
    ASSERT_TRUE(ended);
    EXPECT_EQ(manager.GetState(), CProcessManager::kIdle);
    EXPECT_EQ(log.Count(" ended unasked after "), 1u) << log.Text();
    EXPECT_EQ(log.Count(kKilledCore), 1u) << log.Text();
    EXPECT_EQ(log.Count("the core ran less than"), 0u) << log.Text();
}

#ifndef _WIN32 // the core here is a shell script, which runs on Linux only
// A core that ends by itself at once (here a script ending with 3): the log names it, its
// exit code and run time, and where its console is let go; a key there starts it again.
TEST_F(CoreFixture, ACoreThatEndsAtOnceIsLoggedWithItsExitCode)
{
    TempDir folder;
    std::filesystem::create_directory(folder.file("Assets"));
    const std::string core = folder.file("Assets/syscode");
    velmor::test::WriteFile(core, "#!/bin/sh\necho failing\nexit 3\n");
    std::filesystem::permissions(core, std::filesystem::perms::owner_all);
    ASSERT_TRUE(config->WriteBaseConfig());
    center->AddEvent<EventClashPreOceeQut>();
    velmor::test::LogCapture log;
    platform::SetCurrentDirectory(folder.path());
    config->StartCore();
    platform::SetCurrentDirectory(velmor::test::BinDir());
    ASSERT_EQ(manager.GetState(), CProcessManager::kRunning);
    ASSERT_TRUE(WaitFor([&] { return log.Count(kShortRunWait) == 1; })) << log.Text();
    const std::string text = log.Text();
    const size_t at = text.find("the core " + core + " ended unasked after ");
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_EQ(text.substr(text.find(": ", at), 13), ": exit code 3") << text;
    EXPECT_FALSE(Next("on_event_clash_qut", 300ms).has_value());
    platform::ConsoleChannelRequest(manager.GetConsoleChannel(), "key 0d");
    ASSERT_TRUE(Next("on_event_clash_qut"));
    EXPECT_EQ(log.Count("the core's console was let go"), 1u) << log.Text();
}
#endif

TEST_F(CoreFixture, AStopOnPurposeRaisesNothing)
{
    ASSERT_NO_FATAL_FAILURE(StartCore());
    center->AddEvent<EventClashPreOceeQut>();
    ProcessInformation core = manager.GetCoreProcess();
#ifdef _WIN32 // Wine attaches a child to a console later than Windows does
    // Up and answering first: Wine hands a console's Ctrl+C only to the processes that
    // have finished attaching to it, where Windows attaches a child at its creation.
    ASSERT_TRUE(WaitFor([&] { return !LastLoaded().empty(); })) << "the core did not come up";
#endif
    velmor::test::LogCapture log;
    platform::SetCurrentDirectory(velmor::test::BinDir());
    manager.RequestStop();
    ASSERT_TRUE(core.process->WaitForExit(20000)); // one Ctrl+C ends the core
    ASSERT_TRUE(WaitFor([&] { return !app.IsCoreRunning(); }));
    EXPECT_FALSE(Next("on_event_clash_qut", 1s).has_value());
    EXPECT_TRUE(WaitFor([&] { return log.Count(" was stopped as asked after ") == 1; })) << log.Text();
    EXPECT_EQ(log.Count("unasked"), 0u) << log.Text();
    manager.Close();
}

#ifdef _WIN32 // what a child may inherit is the system's own kind of handle
// Handles the program holds that a child may inherit (a file, a listening socket) reach
// neither the core host nor the core: once ours are closed, the file opens for this
// process alone and the port takes no connection.
TEST_F(CoreFixture, NoDescriptorOfTheProgramReachesTheCoreHostOrTheCore)
{
    TempDir dir;
    const std::wstring marker = platform::WideFromUtf8(dir.file("marker"));
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE file = CreateFileW(marker.c_str(), GENERIC_READ | GENERIC_WRITE,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    WSADATA data{};
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    SOCKET sock = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ASSERT_NE(sock, INVALID_SOCKET);
    ASSERT_TRUE(SetHandleInformation(reinterpret_cast<HANDLE>(sock), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof address;
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), size), 0);
    ASSERT_EQ(listen(sock, 4), 0);
    ASSERT_EQ(getsockname(sock, reinterpret_cast<sockaddr*>(&address), &size), 0);
    const auto port = ntohs(address.sin_port);
    ASSERT_NO_FATAL_FAILURE(StartCore());
    ASSERT_TRUE(manager.GetHelperProcess().process);
    ASSERT_TRUE(manager.GetCoreProcess().process);
    CloseHandle(file);
    closesocket(sock);
    HANDLE alone = CreateFileW(marker.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(alone, INVALID_HANDLE_VALUE) << "another process holds the file: " << GetLastError();
    if (alone != INVALID_HANDLE_VALUE)
        CloseHandle(alone);
    EXPECT_FALSE(velmor::test::CanConnect(port)) << "another process holds the listening socket";
    WSACleanup();
}
#else
// Descriptors the program holds without close-on-exec (a file, a socket) reach neither the
// core host nor the core: each holds what it opened itself besides 0 to 2.
TEST_F(CoreFixture, NoDescriptorOfTheProgramReachesTheCoreHostOrTheCore)
{
    TempDir dir;
    int file = open(dir.file("marker").c_str(), O_CREAT | O_RDWR, 0600);
    int sock = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(file, 0);
    ASSERT_GE(sock, 0);
    auto target = [](const std::string& link) {
        std::error_code ec;
        return std::filesystem::read_symlink(link, ec).string();
    };
    const std::string ours[] = {target("/proc/self/fd/" + std::to_string(file)), target("/proc/self/fd/" + std::to_string(sock))};
    ASSERT_NO_FATAL_FAILURE(StartCore());
    for (uint32_t pid : {manager.GetHelperProcess().processId, manager.GetCoreProcess().processId}) {
        int seen = 0;
        std::error_code ec;
        for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
            ++seen;
            for (const std::string& held : ours)
                EXPECT_NE(target(fd.path().string()), held) << "process " << pid << " holds our " << held;
        }
        EXPECT_GT(seen, 2) << pid;
    }
    close(file);
    close(sock);
}
#endif

// Connected and idle, nothing of the program wakes up by itself: the exit watch waits on
// the core's and the core host's descriptors and its own wake-up, the workers on their
// queues. (A watch that looked every 200 ms would wake 10 times in the 2 s.)
TEST_F(CoreFixture, IdleWhileConnectedNothingWakesUp)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer's own background thread wakes up on its own";
#endif
    ASSERT_NO_FATAL_FAILURE(StartCore());
    connect->SetNodeName("香港 01");
    connect->PostConnect();
    auto e = Next("on_event_connect");
    ASSERT_TRUE(e);
    ASSERT_EQ(e->code, 2);
    std::this_thread::sleep_for(500ms); // what the connect set going settles
    const long before = velmor::test::OwnWakeUps();
    ASSERT_GT(before, 0) << "the system keeps no count of switches";
    std::this_thread::sleep_for(2s);
    EXPECT_LE(velmor::test::OwnWakeUps() - before, 3) << "wake-ups while idle";
}

} // namespace
