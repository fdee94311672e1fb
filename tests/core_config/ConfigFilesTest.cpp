// The three configuration files as written: names, bytes, and what YAML reads back.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include "CoreConfigFixture.h"
#include "app/FailureReport.h"
#include "app/Logger.h"
#include "app/Util.h"
#include "core/ClashConfig.h"
#include "service/records/NodeListResult.h"

namespace velmor::test {
namespace {

// The search resumes just past the inserted text, so a replacement that contains the searched text
// is not matched again. For "a\nb" with "\n" to "\r\n": LF found at 1, text becomes "a\r\nb", and
// the next search starts at 3 and finds nothing.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// The golden file (kept with plain line feeds) with the run's ports and secret filled in,
// as the bytes the writer must produce: CR LF line ends, and the final one only where the
// file has one.
std::string Expected(const std::string& golden, CLashConfig& config, bool finalLineEnd)
{
    // Placeholders are filled in while the text still has plain line feeds, so the values are
    // never split by the CR LF conversion below.
    std::string text = ReadFile(SourceFile("golden/" + golden));
    ReplaceAll(text, "@HTTP@", std::to_string(config.GetHttpPort()));
    ReplaceAll(text, "@SOCKS@", std::to_string(config.GetSocksPort()));
    ReplaceAll(text, "@CONTROLLER@", std::to_string(config.GetControllerPort()));
    ReplaceAll(text, "@SECRET@", config.GetControllerSecret());
    // The final LF is dropped before the conversion. "x\n" with finalLineEnd false becomes "x",
    // not "x\r".
    if (!finalLineEnd && !text.empty() && text.back() == '\n')
        text.pop_back();
    ReplaceAll(text, "\n", "\r\n");
    return text;
}

// Only digits and lowercase a-f pass. The cast to unsigned char keeps isxdigit defined for bytes
// above 127. An empty string passes, as all_of is true on an empty range.
bool IsHex(const std::string& text)
{
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c) && !std::isupper(c); });
}

// One row per proxy/route mode pair. It names the full file the writer must produce, the file of
// the other proxy mode that must not appear, and the golden file the bytes are compared against.
struct ModeCase {
    const char* name;
    int32_t proxyMode;
    int32_t routeMode;
    const char* file;
    const char* otherFile;
    const char* golden;
};

// Lets gtest print a failing parameter by its name rather than as raw bytes.
std::ostream& operator<<(std::ostream& os, const ModeCase& c) { return os << c.name; }

class FullConfigFile : public CoreConfigTest, public ::testing::WithParamInterface<ModeCase> {};

// Both modes are set before the nodes load and the object is built, so the writes see them.
TEST_P(FullConfigFile, MatchesGoldenFile)
{
    const ModeCase& c = GetParam();
    app_.SetProxyMode(c.proxyMode);
    app_.SetRouteMode(c.routeMode);
    LoadFixtureNodes();
    CLashConfig config;
    // The base write comes first: it sets the controller secret (empty before, see the secret
    // test), and the full file and golden text both carry that secret.
    ASSERT_TRUE(config.WriteBaseConfig());
    ASSERT_TRUE(config.WriteFullConfig());

    // The full file is expected without a final line end and the base file with one, as the
    // LineEnds test checks byte by byte.
    EXPECT_EQ(ReadFile(ConfigFile(c.file)), Expected(c.golden, config, false));
    EXPECT_EQ(ReadFile(ConfigFile("config_info.yaml")), Expected("config_info.yaml", config, true));
    EXPECT_EQ(config.GetFullConfigPath(), Utf8ToWide(ConfigFile(c.file)));
    // A write in one proxy mode creates only its own file.
    EXPECT_FALSE(std::filesystem::exists(ConfigFile(c.otherFile)));
}

// The name field also names each instance, e.g. Modes/FullConfigFile.MatchesGoldenFile/TunGlobal.
INSTANTIATE_TEST_SUITE_P(Modes, FullConfigFile,
    ::testing::Values(ModeCase{"SystemProxySmart", 0, 0, "config.yaml", "tun_config.yaml", "system_smart.yaml"},
        ModeCase{"SystemProxyGlobal", 0, 1, "config.yaml", "tun_config.yaml", "system_global.yaml"},
        ModeCase{"TunSmart", 1, 0, "tun_config.yaml", "config.yaml", "tun_smart.yaml"},
        ModeCase{"TunGlobal", 1, 1, "tun_config.yaml", "config.yaml", "tun_global.yaml"}),
    [](const auto& info) { return std::string(info.param.name); });

// Every line ends with CR LF; the base file ends with one, the full file right after its
// last value.
TEST_F(CoreConfigTest, LineEnds)
{
    LoadFixtureNodes();
    CLashConfig config;
    ASSERT_TRUE(config.WriteBaseConfig());
    ASSERT_TRUE(config.WriteFullConfig());
    for (const char* name : {"config_info.yaml", "config.yaml"}) {
        const std::string text = ReadFile(ConfigFile(name));
        // The at > 0 check keeps an LF at byte 0 from reading before the string. Such an LF counts
        // as bare.
        for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
            ASSERT_TRUE(at > 0 && text[at - 1] == '\r') << name << ": bare line feed at byte " << at;
    }
    EXPECT_TRUE(ReadFile(ConfigFile("config_info.yaml")).ends_with("\r\n"));
    const std::string full = ReadFile(ConfigFile("config.yaml"));
    // The full file must end on its last rule with no CR LF after it. The message shows the file's
    // tail.
    EXPECT_TRUE(full.ends_with("- MATCH,Proxy")) << full.substr(full.size() - 20);
}

// Names the group and the entries must carry, in node-list order: the unknown type, the
// second node of a name and the node named like the core's own target are left out.
const std::vector<std::string> kEntryNames = {
    "香港 01", "香港 02 VLESS", "日本 01 VMess", "美国 01", "新加坡 01 Trojan", "HK: #1 \"quoted\"",
    "- [TW] & *anchor 'single' | >", "true", "123", "0x1F", "*star", "&anchor", "line one\nline two", "null", "~"};

// Service texts read back as the same strings, and as strings: quoted scalars carry the
// tag "!" when YAML reads them, plain ones "?" (which would make "true" a boolean).
void ExpectText(const YAML::Node& value, const std::string& text, const std::string& where)
{
    // A fatal assertion here returns from this helper only. The calling test goes on to its next
    // check.
    ASSERT_TRUE(value.IsScalar()) << where;
    EXPECT_EQ(value.Tag(), "!") << where << " is not a quoted string";
    EXPECT_EQ(value.as<std::string>(), text) << where;
}

TEST_F(CoreConfigTest, ServiceTextsReadBackUnchanged)
{
    LoadFixtureNodes();
    // The node list is copied under the read lock. The lock is dropped at the block's end, before
    // the writes and checks run.
    std::vector<records::ServiceNode> nodes;
    {
        auto lock = app_.ReadRecords();
        nodes = app_.GetNodeList()->nodes;
    }
    CLashConfig config;
    ASSERT_TRUE(config.WriteBaseConfig());
    ASSERT_TRUE(config.WriteFullConfig());
    const YAML::Node root = YAML::LoadFile(ConfigFile("config.yaml"));

    const YAML::Node proxies = root["proxies"];
    ASSERT_TRUE(proxies.IsSequence());
    ASSERT_EQ(proxies.size(), kEntryNames.size());
    for (size_t i = 0; i < kEntryNames.size(); ++i) {
        const YAML::Node entry = proxies[i];
        const std::string& name = kEntryNames[i];
        // find_if takes the first node of a name. That matches the writer, which keeps only the
        // first node of a repeated name.
        auto node = std::find_if(nodes.begin(), nodes.end(), [&](const auto& n) { return n.name == name; });
        ASSERT_NE(node, nodes.end());
        ExpectText(entry["name"], name, "name of " + name);
        ExpectText(entry["server"], node->host, "server of " + name);
        EXPECT_EQ(entry["port"].as<int>(), node->port) << name;
        // v2ray entries are checked for a uuid and every other type for a password. Each entry is
        // checked for exactly one of the two.
        if (node->type != "v2ray")
            ExpectText(entry["password"], node->passwd, "password of " + name);
        if (node->type == "v2ray")
            ExpectText(entry["uuid"], node->uuid, "uuid of " + name);
        // Transport options are optional per entry, and only those present are compared with the
        // node's fields.
        if (entry["ws-opts"]) {
            ExpectText(entry["ws-opts"]["path"], node->v2_path, "ws path of " + name);
            ExpectText(entry["ws-opts"]["headers"]["host"], node->v2_host, "ws host of " + name);
        }
        if (entry["reality-opts"])
            ExpectText(entry["reality-opts"]["public-key"], node->vless_pulkey, "public key of " + name);
    }

    // The first group must list the same names in the same order as the proxy entries.
    const YAML::Node members = root["proxy-groups"][0]["proxies"];
    ASSERT_EQ(members.size(), kEntryNames.size());
    for (size_t i = 0; i < kEntryNames.size(); ++i)
        ExpectText(members[i], kEntryNames[i], "group member " + std::to_string(i));

    EXPECT_FALSE(root["allow-lan"].as<bool>());
    EXPECT_EQ(root["port"].as<int>(), config.GetHttpPort());
    EXPECT_EQ(root["socks-port"].as<int>(), config.GetSocksPort());
    EXPECT_EQ(root["external-controller"].as<std::string>(),
        "127.0.0.1:" + std::to_string(config.GetControllerPort()));
    ExpectText(root["secret"], config.GetControllerSecret(), "secret");
}

TEST_F(CoreConfigTest, SecretIsRandomAndNewForEachBaseConfiguration)
{
    CLashConfig config;
    EXPECT_EQ(config.GetControllerSecret(), "");
    ASSERT_TRUE(config.WriteBaseConfig());
    const std::string first = config.GetControllerSecret();
    // Each hex digit carries 4 bits, so 32 digits give 128 bits.
    EXPECT_GE(first.size(), 32u) << "fewer than 128 bits";
    EXPECT_TRUE(IsHex(first));
    ASSERT_TRUE(config.WriteFullConfig());
    EXPECT_EQ(YAML::LoadFile(ConfigFile("config.yaml"))["secret"].as<std::string>(), first);

    // A second base write must draw a new secret. The full write after it must carry the new one,
    // not the first.
    ASSERT_TRUE(config.WriteBaseConfig());
    const std::string second = config.GetControllerSecret();
    EXPECT_NE(second, first);
    EXPECT_EQ(YAML::LoadFile(ConfigFile("config_info.yaml"))["secret"].as<std::string>(), second);
    ASSERT_TRUE(config.WriteFullConfig());
    EXPECT_EQ(YAML::LoadFile(ConfigFile("config.yaml"))["secret"].as<std::string>(), second);
}

TEST_F(CoreConfigTest, FilesAreReadableByTheUserOnly)
{
    CLashConfig config;
    ASSERT_TRUE(config.WriteBaseConfig());
    ASSERT_TRUE(config.WriteFullConfig());
    // Switching to proxy mode 1 makes the next full write create tun_config.yaml, so all three
    // files get checked.
    app_.SetProxyMode(1);
    ASSERT_TRUE(config.WriteFullConfig());
    for (const char* name : {"config_info.yaml", "config.yaml", "tun_config.yaml"}) {
        auto perms = std::filesystem::status(ConfigFile(name)).permissions();
        // The comparison is exact, so any group or other bit, or the owner's execute bit, fails
        // it.
        EXPECT_EQ(perms, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write) << name;
    }
}

// A node list with no usable node still gives a file a core loads: an empty proxy list
// and a group holding DIRECT.
TEST_F(CoreConfigTest, NoUsableNode)
{
    // The first reply has no nodes. The second has only a hysteria2 node, which the writer leaves
    // out. Both must give zero proxies and a group of DIRECT alone.
    for (const char* reply : {R"({"ret":1,"data":[]})",
             R"({"ret":1,"data":[{"type":"hysteria2","id":1,"name":"x","host":"h","group":"g","online_users":1,
                 "udp":1,"port":1,"country_code":"hk"}]})"}) {
        LoadNodes(reply);
        CLashConfig config;
        ASSERT_TRUE(config.WriteBaseConfig());
        ASSERT_TRUE(config.WriteFullConfig());
        const YAML::Node root = YAML::LoadFile(ConfigFile("config.yaml"));
        ASSERT_TRUE(root["proxies"].IsSequence()) << reply;
        EXPECT_EQ(root["proxies"].size(), 0u) << reply;
        const YAML::Node members = root["proxy-groups"][0]["proxies"];
        ASSERT_EQ(members.size(), 1u) << reply;
        EXPECT_EQ(members[0].as<std::string>(), "DIRECT") << reply;
    }
}

std::vector<std::string> Rules(const std::string& path)
{
    // as<> throws when rules is missing or not a list of strings, and gtest reports the throw as a
    // failure of the calling test.
    return YAML::LoadFile(path)["rules"].as<std::vector<std::string>>();
}

// One object across connects: each full write holds the rules of the modes in force at
// that write only, and a file of the other proxy mode stays on disk.
TEST_F(CoreConfigTest, ModesOfEachWrite)
{
    LoadFixtureNodes();
    CLashConfig config;
    ASSERT_TRUE(config.WriteBaseConfig());
    ASSERT_TRUE(config.WriteFullConfig());
    // Smart routing gives 11 rules.
    EXPECT_EQ(Rules(ConfigFile("config.yaml")).size(), 11u);

    // Both modes change on the same object. The next full write must go to tun_config.yaml with
    // global rules: 7 rules, GEOIP first and no RULE-SET.
    app_.SetRouteMode(1);
    app_.SetProxyMode(1);
    ASSERT_TRUE(config.WriteFullConfig());
    const std::vector<std::string> global = Rules(ConfigFile("tun_config.yaml"));
    EXPECT_EQ(global.size(), 7u);
    EXPECT_EQ(global.front(), "GEOIP,CN,Proxy");
    EXPECT_EQ(std::count_if(global.begin(), global.end(), [](const auto& r) { return r.starts_with("RULE-SET"); }), 0);
    // config.yaml from the earlier system-proxy write must still hold its 11 smart rules.
    EXPECT_EQ(Rules(ConfigFile("config.yaml")).size(), 11u) << "the other mode's file was touched";
    EXPECT_EQ(config.GetFullConfigPath(), Utf8ToWide(ConfigFile("tun_config.yaml")));

    // Only the route mode goes back, so the tun file is rewritten with smart rules.
    app_.SetRouteMode(0);
    ASSERT_TRUE(config.WriteFullConfig());
    EXPECT_EQ(Rules(ConfigFile("tun_config.yaml")).size(), 11u);
}

// The connect and disconnect tasks write on different workers at once; every file they
// leave must be one whole configuration of one mode.
TEST_F(CoreConfigTest, ConcurrentFullWritesLeaveWholeFiles)
{
    LoadFixtureNodes();
    CLashConfig config;
    ASSERT_TRUE(config.WriteBaseConfig());
    std::vector<std::thread> workers;
    std::atomic<int> failures{0};
    // Worker 0 flips the route mode on each pass while all four write. The proxy mode stays 0, so
    // every write targets config.yaml.
    for (int w = 0; w < 4; ++w) {
        workers.emplace_back([&, w] {
            for (int i = 0; i < 10; ++i) {
                if (w == 0)
                    app_.SetRouteMode(i % 2);
                if (!config.WriteFullConfig())
                    ++failures;
            }
        });
    }
    for (auto& t : workers)
        t.join();
    EXPECT_EQ(failures.load(), 0);
    const YAML::Node root = YAML::LoadFile(ConfigFile("config.yaml"));
    const size_t rules = root["rules"].size();
    // Smart and global are told apart by rule count together with rule-providers. A file that
    // mixes parts of both writes fails this check.
    EXPECT_TRUE((rules == 11 && root["rule-providers"]) || (rules == 7 && !root["rule-providers"]))
        << rules << " rules";
    // Exactly these two entries must remain, so no other file, temporary or tun, is left in the
    // directory.
    EXPECT_EQ(ConfigDirEntries(), (std::vector<std::string>{"config.yaml", "config_info.yaml"}));
}

// The configuration files hold the secret; the log and the failure reports must not.
TEST_F(CoreConfigTest, SecretStaysOutOfTheLog)
{
    std::vector<std::string> reports;
    // Failure reports are collected as formatted text through a temporary sink. The previous sink
    // is put back once output capture stops.
    FailureSink previous = SetFailureSink([&](const FailureRecord& r) { reports.push_back(FormatFailure(r)); });
    ::testing::internal::CaptureStdout();
    std::string secret;
    {
        // The block ends the Logger's lifetime before the captured output is read.
        Logger logger;
        LoadFixtureNodes();
        CLashConfig config;
        ASSERT_TRUE(config.WriteBaseConfig());
        secret = config.GetControllerSecret();
        ASSERT_TRUE(config.WriteFullConfig());
        // With the directory gone, both writes and the start must fail, which drives the failure
        // paths that log and report.
        std::filesystem::remove_all(ConfigDir());
        EXPECT_FALSE(config.WriteFullConfig());
        EXPECT_FALSE(config.WriteBaseConfig());
        config.StartCore();
    }
    const std::string log = ::testing::internal::GetCapturedStdout();
    SetFailureSink(previous);
    // A non-empty secret is needed for the searches below to mean anything, since an empty one
    // would be found in any text.
    ASSERT_FALSE(secret.empty());
    EXPECT_NE(log.find("cannot write the core configuration"), std::string::npos) << log;
    EXPECT_EQ(log.find(secret), std::string::npos);
    for (const std::string& report : reports)
        EXPECT_EQ(report.find(secret), std::string::npos) << report;
}

} // namespace
} // namespace velmor::test
