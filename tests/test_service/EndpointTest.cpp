/*
 * Drives each client endpoint of the test service over HTTP and checks that every reply, success
 * or refusal, comes as a JSON object with ret, a string msg and, on success, data. A table pairs a
 * request closure with the expected HTTP status, ret and an endpoint-specific check; the loop
 * sends each request, parses the body, applies the shared envelope checks and then the case's own
 * check. A second test walks the node list of a fixture account that holds every node variant,
 * sorting the nodes into labels that must match a full expected set. It then shows that the demo
 * account's list depends on the vless query flag.
 */
#include "ApiClient.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace velmor::test {
namespace {

using nlohmann::json;

// The kinds the client's readers demand: texts must be JSON strings, numbers integers.
void ExpectTexts(const json& object, std::initializer_list<const char*> keys)
{
    // Each key is checked separately so that a failure names the key together with the whole
    // object; contains is tested before operator[], so a missing key records a failure instead of
    // reaching a const lookup of an absent key.
    for (const char* key : keys)
        EXPECT_TRUE(object.contains(key) && object[key].is_string()) << key << " in " << object.dump();
}

// Only is_number_integer passes, so a value sent as 1.0 or as the string "1" fails here.
void ExpectIntegers(const json& object, std::initializer_list<const char*> keys)
{
    for (const char* key : keys)
        EXPECT_TRUE(object.contains(key) && object[key].is_number_integer()) << key << " in " << object.dump();
}

// Reading the bytes as unsigned char makes UTF-8 lead and continuation bytes compare as 0x80 or
// more rather than as negative values; any such byte means the text holds a non-ASCII character.
bool HasNonAscii(const std::string& text)
{
    for (unsigned char c : text) {
        if (c >= 0x80)
            return true;
    }
    return false;
}

TEST(TestServiceEndpoints, EveryRequestIsAnsweredInTheEnvelope)
{
    TestService service;
    ApiClient api(service);
    // This first token is the bearer for the authenticated cases and the value that later logins
    // and the refresh are compared against.
    const std::string token = api.login("demo@velmor.test", "velmor-demo");
    ASSERT_FALSE(token.empty());
    // The expired account still logs in and gets a token; only the account check below is expected
    // to refuse it.
    const std::string expiredToken = api.login("expired@velmor.test", "velmor-expired");
    // Links in the config and version replies must begin with this base, so the service has to
    // build them from its own scheme, host and port.
    const std::string base = service.baseUrl();

    // status is the HTTP status, ret the envelope's ret value, and check runs on the parsed body
    // after the shared envelope checks.
    struct Case {
        const char* name;
        std::function<ApiReply()> send;
        int status;
        int ret;
        std::function<void(const json& reply)> check;
    };
    auto config = [&](const json& reply) {
        ExpectTexts(reply["data"], {"user_login_url", "affurl", "user_ticket", "user_reg", "user_reset", "user_tutorial"});
        ExpectIntegers(reply["data"], {"tag"});
        // The login link must be absolute and point back at this running instance.
        EXPECT_EQ(reply["data"]["user_login_url"], base + "/web/login");
    };
    auto version = [&](const json& reply) {
        ExpectTexts(reply["data"], {"appversion", "appdownload", "appmsg"});
        ExpectIntegers(reply["data"], {"versionupdate"});
        EXPECT_EQ(reply["data"]["appdownload"], base + "/web/download");
    };
    auto account = [&](const json& reply) {
        const json& data = reply["data"];
        ExpectTexts(data, {"access_token", "affurl", "swoftdownload", "clash_config", "user_login_url"});
        ExpectTexts(data["user"], {"account", "expired_at", "passwd", "unusedTraffic", "uuid", "level"});
        ExpectIntegers(data["user"], {"id", "port", "enable"});
        EXPECT_FALSE(data["access_token"].get<std::string>().empty());
    };
    // A refusal must carry a message with at least one non-ASCII character, so an empty or
    // plain-ASCII msg fails; the ASSERT inside the lambda returns only from the lambda, not from
    // the test.
    auto refusal = [](const json& reply) {
        ASSERT_TRUE(reply["msg"].is_string());
        EXPECT_TRUE(HasNonAscii(reply["msg"].get<std::string>())) << reply["msg"];
    };
    // For cases where the envelope checks are all that matter.
    auto none = [](const json&) {};

    // Lower-case scheme word; the token tests show that the scheme word is accepted in any case.
    const std::string bearer = "bearer " + token;
    // Cases run in array order; the register check logs in once more with the new account, and the
    // refresh case expects the first token back unchanged.
    const Case cases[] = {
        {"probe", [&] { return api.get("/api/client/v3/version?tag=win&appverion=1.3.0"); }, 200, 1, version},
        {"version with token", [&] { return api.get("/api/client/v3/version?tag=win&appverion=1.3.0", bearer); },
         200, 1, version},
        {"configuration", [&] { return api.get("/api/client/v3/getconfig"); }, 200, 1, config},
        {"configuration with credentials",
         [&] { return api.get("/api/client/v3/getconfig?email=demo%40velmor.test&password=velmor-demo"); }, 200, 1,
         config},
        {"login", [&] { return api.postForm("/api/client/v3/login", FormOf("demo@velmor.test", "velmor-demo")); },
         200, 1,
         [&](const json& reply) {
             account(reply);
             // The demo user reports a short account name, whereas a newly registered account
             // reports its full e-mail as its account.
             EXPECT_EQ(reply["data"]["user"]["account"], "demo");
             EXPECT_NE(reply["data"]["access_token"], token) << "every login gets a token of its own";
         }},
        {"login, wrong password",
         [&] { return api.postForm("/api/client/v3/login", FormOf("demo@velmor.test", "velmor-demo!")); }, 200, 0,
         refusal},
        {"login, unknown e-mail",
         [&] { return api.postForm("/api/client/v3/login", FormOf("nobody@velmor.test", "velmor-demo")); }, 200, 0,
         refusal},
        {"login, empty password", [&] { return api.postForm("/api/client/v3/login", "email=demo%40velmor.test&password="); },
         200, 0, refusal},
        {"register, e-mail taken",
         [&] { return api.postForm("/api/client/v2/register", "username=&" + FormOf("demo@velmor.test", "x")); }, 200,
         0, refusal},
        {"register",
         [&] { return api.postForm("/api/client/v2/register", "username=&" + FormOf("new@velmor.test", "p&#+w")); },
         200, 1,
         [&](const json& reply) {
             account(reply);
             EXPECT_EQ(reply["data"]["user"]["account"], "new@velmor.test");
             // The new account is real: it logs in with the password it was given.
             EXPECT_FALSE(api.login("new@velmor.test", "p&#+w").empty());
         }},
        {"node list", [&] { return api.get("/api/client/v4/nodes?vless=1", bearer); }, 200, 1,
         [](const json& reply) { EXPECT_TRUE(reply["data"].is_array() && !reply["data"].empty()); }},
        {"account check", [&] { return api.get("/api/client/v3/authUser", bearer); }, 200, 1, none},
        {"account check, expired account", [&] { return api.get("/api/client/v3/authUser", "bearer " + expiredToken); },
         200, 0, refusal},
        {"refresh", [&] { return api.get("/api/client/v3/refresh", bearer); }, 200, 1,
         [&](const json& reply) {
             account(reply);
             // Unlike login, which issues a new token each time, refresh answers with the same
             // token that was presented.
             EXPECT_EQ(reply["data"]["access_token"], token);
         }},
        {"unknown path", [&] { return api.get("/api/client/v3/nothing"); }, 404, 0, refusal},
        {"wrong method", [&] { return api.get("/api/client/v3/login"); }, 405, 0, refusal},
    };
    // SCOPED_TRACE tags each failure with the case name; a failed ASSERT ends the whole test, so
    // an unanswered or non-JSON reply stops the remaining cases.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ApiReply reply = c.send();
        ASSERT_TRUE(reply.answered);
        EXPECT_EQ(reply.status, c.status);
        // json() yields a discarded value for a body that does not parse, and is_object rejects
        // that.
        json body = reply.json();
        ASSERT_TRUE(body.is_object()) << reply.body;
        // ret is compared with an int, so a string or boolean ret fails.
        EXPECT_EQ(body["ret"], c.ret);
        EXPECT_TRUE(body["msg"].is_string());
        if (c.ret == 1) {
            // data is demanded only on success; refusals may leave it out.
            EXPECT_TRUE(body.contains("data"));
        }
        // Case checks run last, once the body is known to be an object, so they can index into it.
        c.check(body);
    }
}

// Every node type and field kind the node-list reader and the configuration writer meet.
TEST(TestServiceEndpoints, NodeListCoversEveryNodeKind)
{
    TestService service;
    ApiClient api(service);
    // The full fixture account sees every node variant; if its login were refused, the request
    // would lack a valid token and the is_array assertion would stop the test.
    json all = api.get("/api/client/v4/nodes?vless=1", "bearer " + api.login("full@velmor.test", "velmor-full")).json();
    ASSERT_TRUE(all["data"].is_array());

    // kinds gathers one label for each node variant met; names feeds the special-character checks
    // after the loop.
    std::set<std::string> kinds;
    std::set<std::string> names;
    for (const auto& node : all["data"]) {
        SCOPED_TRACE(node.dump());
        ExpectIntegers(node, {"id", "online_users", "udp", "port"});
        ExpectTexts(node, {"name", "host", "group", "type", "country_code"});
        // Converting a non-string type throws, which fails the test, whereas ExpectTexts above
        // only records a failure.
        std::string type = node["type"];
        names.insert(node["name"].get<std::string>());
        if (type == "shadowsocks") {
            ExpectTexts(node, {"method", "passwd"});
            kinds.insert(type);
        } else if (type == "trojan") {
            ExpectTexts(node, {"passwd", "sni"});
            kinds.insert(type);
        } else if (type == "v2ray") {
            ExpectTexts(node, {"method", "uuid", "v2_net", "v2_type", "v2_host", "v2_path", "v2_tls", "v2_sni"});
            // A v2ray node comes in three shapes: no vless key, vless present as null, or vless
            // equal to 1 with a vless_pulkey text.
            if (!node.contains("vless")) {
                kinds.insert("vmess without vless key");
                // The websocket label is counted only for nodes without a vless key.
                if (node["v2_net"] == "ws")
                    kinds.insert("vmess over ws");
            } else if (node["vless"].is_null()) {
                kinds.insert("vmess with null vless");
            } else {
                EXPECT_EQ(node["vless"], 1);
                ExpectTexts(node, {"vless_pulkey"});
                kinds.insert("vless reality");
            }
        } else {
            // Any other type gets one shared label, and the expected set requires it, so the list
            // always holds at least one type the readers do not know.
            kinds.insert("unknown type");
        }
    }
    // Set equality requires each label to appear at least once and no other label to appear.
    EXPECT_EQ(kinds, (std::set<std::string>{"shadowsocks", "trojan", "vmess without vless key", "vmess over ws",
                                            "vmess with null vless", "vless reality", "unknown type"}));
    EXPECT_TRUE(names.count("HK: #1 \"quoted\"")) << "a name with YAML's special characters";
    EXPECT_TRUE(names.count("香港 01"));

    // The demo account sees only nodes a core can run, and a client that does not say it
    // knows VLESS gets no VLESS node.
    const std::string demo = "bearer " + api.login("demo@velmor.test", "velmor-demo");
    for (const char* target : {"/api/client/v4/nodes?vless=1", "/api/client/v4/nodes"}) {
        SCOPED_TRACE(target);
        json reply = api.get(target, demo).json();
        ASSERT_TRUE(reply["data"].is_array());
        // The flag is read from the target itself, so the expectation follows whichever of the two
        // requests is running.
        bool vlessWanted = std::string(target).find("vless=1") != std::string::npos;
        bool sawVless = false;
        for (const auto& node : reply["data"]) {
            EXPECT_TRUE(node["type"] == "shadowsocks" || node["type"] == "v2ray" || node["type"] == "trojan");
            // value gives null when the key is absent, so only a node whose vless equals 1 counts
            // as VLESS.
            sawVless = sawVless || node.value("vless", json()) == 1;
        }
        // With the flag at least one VLESS node must appear; without it, none may.
        EXPECT_EQ(sawVless, vlessWanted);
    }
}

} // namespace
} // namespace velmor::test
