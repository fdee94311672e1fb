// The stand-in core's REST controller: authorization, the records it serves, selection,
// settings and the delay test.
#include "LocalWebServer.h"
#include "Ports.h"
#include "StandInCore.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using nlohmann::json;
using velmor::test::StandInCore;

namespace {

// The ss node's name holds non-ASCII text and a blank and sets udp. t1 sets no udp. Auto is a
// url-test group whose only member is t1.
const std::string kNodes = R"(proxies:
  - {name: "香港 01", type: ss, server: s.example, port: 8388, cipher: aes-128-gcm, password: pw, udp: true}
  - {name: t1, type: trojan, server: t.example, port: 443, password: pw}
proxy-groups:
  - {name: Proxy, type: select, proxies: ["香港 01", t1]}
  - {name: Auto, type: url-test, proxies: [t1], url: "http://x.example/generate_204", interval: 300}
rules:
  - MATCH,Proxy
)";

// The core member is constructed before SetUp, so every test starts on a core with kNodes loaded.
class StandInController : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto reply = core.call("PUT", "/configs", json{{"path", core.writeFile("full.yaml", core.baseYaml() + kNodes)}}.dump());
        ASSERT_EQ(reply.status, 204) << reply.body;
    }

    // Parses with exceptions off, so a bad body yields a discarded value instead of throwing. The
    // status failure above is then reported first.
    json get(const std::string& path)
    {
        auto reply = core.call("GET", path);
        EXPECT_EQ(reply.status, 200) << path << " " << reply.body;
        return json::parse(reply.body, nullptr, false);
    }

    StandInCore core;
};

// Only an exact "Bearer " plus the secret is accepted, on known and unknown paths alike.
TEST_F(StandInController, EveryRequestNeedsTheSecret)
{
    const std::string secret = core.secret();
    // The cases are: no header, a wrong value, the secret with an extra character, the secret
    // missing its last character, the bare secret without the Bearer scheme, and the right header.
    struct Case {
        std::optional<std::string> authorization;
        int status;
    } cases[] = {
        {std::nullopt, 401},
        {"Bearer wrong", 401},
        {"Bearer " + secret + "x", 401},
        {"Bearer " + secret.substr(0, secret.size() - 1), 401},
        {secret, 401},
        {"Bearer " + secret, 200},
    };
    for (const auto& c : cases) {
        for (const char* path : {"/version", "/configs", "/proxies", "/no/such/path"}) {
            auto reply = core.callAs(c.authorization, "GET", path);
            // An unknown path answers 404 only once authorized. Without the secret it gets 401
            // like every other path.
            int expected = c.status == 200 && std::string(path) == "/no/such/path" ? 404 : c.status;
            EXPECT_EQ(reply.status, expected) << path << " with " << c.authorization.value_or("(none)");
            if (expected == 401) {
                EXPECT_EQ(json::parse(reply.body), (json{{"message", "Unauthorized"}}));
            }
        }
    }
    // A refused request changes nothing.
    EXPECT_EQ(core.callAs(std::nullopt, "PUT", "/proxies/Proxy", R"({"name":"t1"})").status, 401);
    // Still the first member, so the 401 PUT above did not select t1.
    EXPECT_EQ(get("/proxies/Proxy").at("now"), "香港 01");
}

TEST(StandInControllerWithoutSecret, AnswersWithoutAuthorization)
{
    // Built with these options, the core has an empty secret, as the next line checks.
    StandInCore core(StandInCore::Options{false, ""});
    EXPECT_TRUE(core.secret().empty());
    // A request with no Authorization header is answered.
    EXPECT_EQ(core.callAs(std::nullopt, "GET", "/version").status, 200);
}

TEST_F(StandInController, ServesTheRecordsTheClientReads)
{
    auto version = get("/version");
    EXPECT_TRUE(version.at("version").is_string());
    EXPECT_EQ(version.at("meta"), true);

    auto configs = get("/configs");
    // The listener ports come from the core's base keys. mode and log-level keep their defaults
    // because kNodes sets neither.
    EXPECT_EQ(configs.at("port"), core.httpPort());
    EXPECT_EQ(configs.at("socks-port"), core.socksPort());
    EXPECT_EQ(configs.at("mixed-port"), 0);
    EXPECT_EQ(configs.at("allow-lan"), false);
    EXPECT_EQ(configs.at("mode"), "rule");
    EXPECT_EQ(configs.at("log-level"), "info");

    auto proxies = get("/proxies").at("proxies");
    // Every entry carries its own key as its name, a type string and a history array.
    for (const auto& [name, entry] : proxies.items()) {
        EXPECT_EQ(entry.at("name"), name);
        EXPECT_TRUE(entry.at("type").is_string()) << name;
        EXPECT_TRUE(entry.at("history").is_array()) << name;
    }
    EXPECT_EQ(proxies.at("DIRECT").at("type"), "Direct");
    EXPECT_EQ(proxies.at("REJECT").at("type"), "Reject");
    EXPECT_EQ(proxies.at("香港 01").at("type"), "Shadowsocks");
    EXPECT_EQ(proxies.at("香港 01").at("udp"), true);
    // t1 sets no udp, so it reports false.
    EXPECT_EQ(proxies.at("t1").at("udp"), false);
    EXPECT_EQ(proxies.at("Proxy").at("type"), "Selector");
    EXPECT_EQ(proxies.at("Proxy").at("all"), json::array({"香港 01", "t1"}));
    EXPECT_EQ(proxies.at("Auto").at("type"), "URLTest");
    EXPECT_EQ(proxies.at("Auto").at("now"), "t1");
    EXPECT_EQ(proxies.at("GLOBAL").at("type"), "Selector");
    // Lists DIRECT and REJECT, then the proxies, then the groups in file order, and starts on
    // DIRECT.
    EXPECT_EQ(proxies.at("GLOBAL").at("all"), json::array({"DIRECT", "REJECT", "香港 01", "t1", "Proxy", "Auto"}));
    EXPECT_EQ(proxies.at("GLOBAL").at("now"), "DIRECT");
    // Plain proxies carry neither all nor now.
    EXPECT_FALSE(proxies.at("t1").contains("all"));
    EXPECT_FALSE(proxies.at("t1").contains("now"));

    // Names are taken from the decoded path: non-ASCII, blanks and an encoded slash.
    EXPECT_EQ(get("/proxies/%E9%A6%99%E6%B8%AF%2001").at("name"), "香港 01");
    // The same name sent unencoded, with its raw UTF-8 and blank.
    EXPECT_EQ(get("/proxies/香港 01").at("name"), "香港 01");
    auto missing = core.call("GET", "/proxies/nobody");
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(json::parse(missing.body), (json{{"message", "resource not found"}}));
}

TEST_F(StandInController, SelectsOnlyMembersOfSelectors)
{
    // The cases run in order on one core. The first leaves Proxy on t1, and none of the refused
    // cases after it may change that.
    struct Case {
        const char* path;
        std::string body;
        int status;
        const char* message;
    } cases[] = {
        {"/proxies/Proxy", R"({"name":"t1"})", 204, nullptr},
        {"/proxies/Proxy", R"({"name":"ghost"})", 400, "Selector update error: proxy not exist"},
        {"/proxies/Proxy", R"({"name":"DIRECT"})", 400, "Selector update error: proxy not exist"},
        {"/proxies/Proxy", R"({"name":7})", 400, "Body invalid"},
        {"/proxies/Proxy", "name=t1", 400, "Body invalid"},
        {"/proxies/t1", R"({"name":"t1"})", 400, "Must be a Selector"},
        {"/proxies/Auto", R"({"name":"t1"})", 400, "Must be a Selector"},
        {"/proxies/Nowhere", R"({"name":"t1"})", 404, "resource not found"},
        {"/proxies/GLOBAL", R"({"name":"Proxy"})", 204, nullptr},
    };
    for (const auto& c : cases) {
        // DIRECT is refused for Proxy because it is not one of Proxy's members. GLOBAL accepts a
        // group.
        auto reply = core.call("PUT", c.path, c.body);
        EXPECT_EQ(reply.status, c.status) << c.path << " " << c.body;
        if (c.message) {
            EXPECT_EQ(json::parse(reply.body, nullptr, false), (json{{"message", c.message}})) << reply.body;
        }
    }
    EXPECT_EQ(get("/proxies/Proxy").at("now"), "t1");
    EXPECT_EQ(get("/proxies/GLOBAL").at("now"), "Proxy");

    EXPECT_EQ(core.call("PUT", "/proxies/Proxy", json{{"name", "香港 01"}}.dump()).status, 204);
    EXPECT_EQ(get("/proxies/Proxy").at("now"), "香港 01");
    // Each selection is written to the core's output.
    EXPECT_NE(core.process().output().find("selected '香港 01' in 'Proxy'"), std::string::npos);
}

TEST_F(StandInController, SelectionSurvivesAReloadThatKeepsTheMember)
{
    ASSERT_EQ(core.call("PUT", "/proxies/Proxy", R"({"name":"t1"})").status, 204);
    // The same nodes again, so t1 is still a member of Proxy after the reload.
    const std::string again = core.writeFile("again.yaml", core.baseYaml() + kNodes);
    ASSERT_EQ(core.call("PUT", "/configs", json{{"path", again}}.dump()).status, 204);
    EXPECT_EQ(get("/proxies/Proxy").at("now"), "t1");

    // Back to the base file: the group is gone, and with it the selection.
    ASSERT_EQ(core.call("PUT", "/configs", json{{"path", core.startConfigPath()}}.dump()).status, 204);
    // The start file has no Proxy group.
    EXPECT_EQ(core.call("GET", "/proxies/Proxy").status, 404);
}

TEST_F(StandInController, PatchChangesSettingsAllOrNothing)
{
    EXPECT_EQ(core.call("PATCH", "/configs", R"({"mode":"global"})").status, 204);
    EXPECT_EQ(get("/configs").at("mode"), "global");
    // Two keys in one PATCH are both applied.
    EXPECT_EQ(core.call("PATCH", "/configs", R"({"log-level":"debug","mode":"direct"})").status, 204);
    EXPECT_EQ(get("/configs").at("log-level"), "debug");
    EXPECT_EQ(get("/configs").at("mode"), "direct");

    // The refused bodies are: a mode in the wrong case, a valid mode paired with an invalid log
    // level, a number as the mode, a string for allow-lan, a port above 65535, an array, and a
    // body that is not JSON.
    for (const char* body : {R"({"mode":"Smart"})", R"({"mode":"rule","log-level":"loud"})", R"({"mode":1})",
                             R"({"allow-lan":"yes"})", R"({"port":70000})", "[]", "mode=rule"}) {
        EXPECT_EQ(core.call("PATCH", "/configs", body).status, 400) << body;
    }
    // The mode rule from the mixed body was not applied, so nothing changed since the second
    // PATCH.
    auto configs = get("/configs");
    EXPECT_EQ(configs.at("mode"), "direct");
    EXPECT_EQ(configs.at("log-level"), "debug");
    EXPECT_EQ(configs.at("allow-lan"), false);
}

TEST_F(StandInController, DelayTestTimesARealConnection)
{
    velmor::test::LocalWebServer web;
    const std::string url = "http://127.0.0.1:" + std::to_string(web.port()) + "/hello";

    // Times a request to the local web server through t1. The server's record of the last path
    // shows the request arrived.
    auto reply = core.call("GET", "/proxies/t1/delay?url=" + url + "&timeout=5000");
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_GT(json::parse(reply.body).at("delay").get<int>(), 0);
    EXPECT_EQ(web.lastTarget(), "/hello");
    auto history = get("/proxies/t1").at("history");
    // One delay test leaves exactly one history entry.
    ASSERT_EQ(history.size(), 1u);
    EXPECT_GT(history[0].at("delay").get<int>(), 0);

    // Nobody listens on a port just released.
    const uint16_t closed = velmor::test::PickFreePort();
    // Testing through a group to a port where nothing listens answers 503.
    reply = core.call("GET", "/proxies/Proxy/delay?timeout=5000&url=http://127.0.0.1:" + std::to_string(closed) + "/");
    EXPECT_EQ(reply.status, 503) << reply.body;

    // A listener that never answers: the test runs out of its time.
    velmor::test::ListeningSocket silent;
    // A 300 ms limit against a listener that never answers ends in 504 with the message Timeout.
    reply = core.call("GET", "/proxies/Proxy/delay?timeout=300&url=http://127.0.0.1:" + std::to_string(silent.port()) + "/");
    EXPECT_EQ(reply.status, 504) << reply.body;
    EXPECT_EQ(json::parse(reply.body), (json{{"message", "Timeout"}}));

    // REJECT answers 503, an unknown name 404, and a missing or non-numeric timeout 400.
    EXPECT_EQ(core.call("GET", "/proxies/REJECT/delay?timeout=5000&url=" + url).status, 503);
    EXPECT_EQ(core.call("GET", "/proxies/nobody/delay?timeout=5000&url=" + url).status, 404);
    EXPECT_EQ(core.call("GET", "/proxies/t1/delay?url=" + url).status, 400);
    EXPECT_EQ(core.call("GET", "/proxies/t1/delay?timeout=soon&url=" + url).status, 400);
}

TEST_F(StandInController, OtherRequestsAreNotFound)
{
    // Method and path pairs the controller does not serve answer 404, even where the path exists
    // for another method.
    EXPECT_EQ(core.call("GET", "/").status, 404);
    EXPECT_EQ(core.call("POST", "/configs", "{}").status, 404);
    EXPECT_EQ(core.call("DELETE", "/proxies/Proxy").status, 404);
    EXPECT_EQ(core.call("PUT", "/version", "{}").status, 404);
    EXPECT_EQ(core.call("PATCH", "/proxies/Proxy", "{}").status, 404);
}

} // namespace
