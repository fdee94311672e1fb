// The controller client against the stand-in core as a real process: loading files,
// selecting nodes, the secret, the settings and the records it reads.
#include "FakeController.h"
#include "ReportCapture.h"
#include "StandInCore.h"

#include "app/Util.h"
#include "core/ClashApi.h"

#include <gtest/gtest.h>

using velmor::test::StandInCore;

namespace {

// Nodes and the group "Proxy" as the program writes them; names with blanks, non-ASCII
// text and a slash.
const std::string kNodes = R"(mode: rule
log-level: info
proxies:
  - {name: "香港 01", type: ss, server: s.example, port: 8388, cipher: aes-128-gcm, password: pw}
  - {name: "JP 02/b", type: trojan, server: t.example, port: 443, password: pw}
proxy-groups:
  - {name: Proxy, type: select, proxies: ["香港 01", "JP 02/b"]}
rules:
  - MATCH,Proxy
)";

// Loads nowhere: the group names a node that does not exist.
const std::string kRefused = R"(proxies:
  - {name: a, type: trojan, server: t.example, port: 443, password: pw}
proxy-groups:
  - {name: Proxy, type: select, proxies: [a, ghost]}
rules:
  - MATCH,Proxy
)";

class ClashApiWithCore : public ::testing::Test {
protected:
    std::u16string writeConfig(const std::string& name, const std::string& body)
    {
        return Utf8ToWide(core.writeFile(name, core.baseYaml() + body));
    }

    StandInCore core;
    ClashApi api{core.controllerPort(), core.secret()};
};

TEST_F(ClashApiWithCore, LoadsAFileAndSelectsItsNodes)
{
    // The file name is not ASCII: it reaches the core as UTF-8.
    ASSERT_TRUE(api.ReloadConfig(writeConfig("配置 é.yaml", kNodes)));

    CoreProxies proxies = api.GetProxies();
    const CoreProxy& group = proxies.proxies.at("Proxy");
    EXPECT_EQ(group.type, CoreProxyType::Selector);
    EXPECT_EQ(group.all, (std::vector<std::string>{"香港 01", "JP 02/b"}));
    EXPECT_EQ(group.now, "香港 01");
    EXPECT_EQ(proxies.proxies.at("香港 01").type, CoreProxyType::Shadowsocks);
    EXPECT_EQ(proxies.proxies.at("JP 02/b").type, CoreProxyType::Trojan);
    EXPECT_FALSE(proxies.proxies.at("JP 02/b").now.has_value());

    EXPECT_TRUE(api.SelectProxy("JP 02/b"));
    EXPECT_EQ(api.GetProxies().proxies.at("Proxy").now, "JP 02/b");
}

TEST_F(ClashApiWithCore, ARefusedFileKeepsTheLoadedOne)
{
    ASSERT_TRUE(api.ReloadConfig(writeConfig("full.yaml", kNodes)));
    ASSERT_TRUE(api.SelectProxy("JP 02/b"));

    EXPECT_FALSE(api.ReloadConfig(writeConfig("refused.yaml", kRefused)));
    EXPECT_FALSE(api.ReloadConfig(Utf8ToWide(core.home() + "/missing.yaml")));
    EXPECT_FALSE(api.ReloadConfig(u"relative/config.yaml"));

    const CoreProxy group = api.GetProxies().proxies.at("Proxy");
    EXPECT_EQ(group.all, (std::vector<std::string>{"香港 01", "JP 02/b"}));
    EXPECT_EQ(group.now, "JP 02/b");
}

TEST_F(ClashApiWithCore, SelectsOnlyMembersOfTheGroup)
{
    // The start file has no group "Proxy" (404).
    EXPECT_FALSE(api.SelectProxy("香港 01"));

    ASSERT_TRUE(api.ReloadConfig(writeConfig("full.yaml", kNodes)));
    // Not members (400): unknown, a built-in, the empty name, another letter case.
    for (const char* name : {"ghost", "DIRECT", "", "香港 01 ", "jp 02/b"})
        EXPECT_FALSE(api.SelectProxy(name)) << name;
    EXPECT_EQ(api.GetProxies().proxies.at("Proxy").now, "香港 01");

    EXPECT_TRUE(api.SelectProxy("JP 02/b"));

    // Back to the start file: the group and with it the selection are gone.
    ASSERT_TRUE(api.ReloadConfig(Utf8ToWide(core.startConfigPath())));
    EXPECT_FALSE(api.SelectProxy("JP 02/b"));
    EXPECT_EQ(api.GetProxies().proxies.count("Proxy"), 0u);
}

TEST_F(ClashApiWithCore, WithoutTheRightSecretNothingIsDone)
{
    const std::u16string full = writeConfig("full.yaml", kNodes);
    ReportCapture reports;
    for (const std::string& secret : {std::string(), std::string("wrong"), core.secret() + "0"}) {
        SCOPED_TRACE(secret);
        ClashApi stranger(core.controllerPort(), secret);
        EXPECT_FALSE(stranger.ReloadConfig(full));
        EXPECT_FALSE(stranger.SelectProxy("香港 01"));
        EXPECT_FALSE(stranger.SetMode(CoreMode::Global));
        try {
            stranger.GetVersion();
            ADD_FAILURE() << "read without the secret";
        } catch (const FailureReport& report) {
            EXPECT_EQ(report.Line(), 27);
        }
    }
    // The refusals (401) are answers: the reload and the selection report nothing.
    for (const FailureRecord& record : reports.records())
        EXPECT_EQ(record.line, 27);

    // Nothing changed: the start file's configuration is still the loaded one.
    EXPECT_EQ(api.GetProxies().proxies.count("Proxy"), 0u);
    EXPECT_EQ(api.GetConfigs().mode, CoreMode::Rule);
}

TEST_F(ClashApiWithCore, ReadsAndChangesTheSettings)
{
    EXPECT_FALSE(api.GetVersion().empty());

    CoreConfigs configs = api.GetConfigs();
    EXPECT_EQ(configs.port, core.httpPort());
    EXPECT_EQ(configs.socks_port, core.socksPort());
    EXPECT_EQ(configs.mixed_port, 0);
    EXPECT_FALSE(configs.allow_lan);
    EXPECT_EQ(configs.mode, CoreMode::Rule);
    EXPECT_EQ(configs.log_level, CoreLogLevel::Info);

    EXPECT_TRUE(api.SetMode(CoreMode::Global));
    EXPECT_TRUE(api.SetLogLevel(CoreLogLevel::Debug));
    EXPECT_TRUE(api.SetAllowLan(false));
    // null is no mode and no level: refused, nothing changes.
    EXPECT_FALSE(api.SetMode(CoreMode::None));
    EXPECT_FALSE(api.SetLogLevel(CoreLogLevel::None));

    configs = api.GetConfigs();
    EXPECT_EQ(configs.mode, CoreMode::Global);
    EXPECT_EQ(configs.log_level, CoreLogLevel::Debug);
    EXPECT_FALSE(configs.allow_lan);
}

TEST_F(ClashApiWithCore, MeasuresTheDelayOfANamedNode)
{
    // The measurement goes to a web server on loopback instead of the outside host.
    FakeController web;
    web.answer("/generate_204", 204);
    ClashApi measuring(core.controllerPort(), core.secret(),
                       ClashApi::Tuning{ClashApi::kRequestTimeout,
                                        "http://127.0.0.1:" + std::to_string(web.port()) + "/generate_204"});
    ASSERT_TRUE(measuring.ReloadConfig(writeConfig("full.yaml", kNodes)));

    // A blank and a slash in the name: it reaches the core as the one name it is.
    EXPECT_GT(measuring.GetDelay("JP 02/b"), 0);
    ASSERT_FALSE(web.requests().empty());
    EXPECT_EQ(web.requests().back().target, "/generate_204");

    const CoreProxy node = measuring.GetProxies().proxies.at("JP 02/b");
    ASSERT_EQ(node.history.size(), 1u);
    EXPECT_GT(node.history[0].delay, 0);

    // An unknown node is no 200: the read's report.
    try {
        measuring.GetDelay("ghost");
        ADD_FAILURE() << "delay of an unknown node";
    } catch (const FailureReport& report) {
        EXPECT_EQ(report.Line(), 116);
    }
}

} // namespace
