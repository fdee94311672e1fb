/*
 * Checks the service's request log, read through requests() as a JSON array with one object for
 * each API or web request. Each entry holds the method, path, raw query, decoded params, raw body,
 * decoded form and lower-cased headers as they arrived. Control requests are never recorded, and
 * reset empties the log.
 */
#include "ApiClient.h"

#include <gtest/gtest.h>

namespace velmor::test {
namespace {

using nlohmann::json;

TEST(TestServiceRequestLog, RecordsEachApiRequestAsItWasSent)
{
    TestService service;
    ApiClient api(service);
    const std::string token = api.login("demo@velmor.test", "velmor-demo");
    // Clears the login from the log, so log indices 0 to 3 below match the four requests that
    // follow.
    ASSERT_TRUE(service.reset());

    // The trailing password has no equals sign, and the decoded params must show it with an empty
    // value.
    api.get("/api/client/v3/getconfig?email=demo%40velmor.test&password");
    api.postForm("/api/client/v2/register", "username=&email=a%2Bb%40velmor.test&password=p%26q");
    api.get("/api/client/v4/nodes?vless=1", "bearer " + token);
    // This control request is not logged, and the 500 fault without a path does not stop the web
    // request from being recorded, giving four entries.
    ASSERT_TRUE(service.control(R"({"status":500,"times":1})"));
    api.get("/web/tutorial");

    json log = json::parse(service.requests(), nullptr, false);
    ASSERT_TRUE(log.is_array()) << service.requests();
    ASSERT_EQ(log.size(), 4u) << "control requests are not recorded: " << log.dump(1);

    const json& config = log[0];
    EXPECT_EQ(config["method"], "GET");
    EXPECT_EQ(config["path"], "/api/client/v3/getconfig");
    EXPECT_EQ(config["query"], "email=demo%40velmor.test&password") << "the query exactly as on the wire";
    EXPECT_EQ(config["params"], (json{{"email", "demo@velmor.test"}, {"password", ""}}));
    EXPECT_EQ(config["body"], "");
    EXPECT_EQ(config["form"], json::object());
    EXPECT_FALSE(config["headers"].contains("authorization"));
    EXPECT_EQ(config["headers"]["accept"], "application/json");

    const json& reg = log[1];
    EXPECT_EQ(reg["method"], "POST");
    EXPECT_EQ(reg["query"], "");
    EXPECT_EQ(reg["body"], "username=&email=a%2Bb%40velmor.test&password=p%26q");
    // %2B decodes to a plus, not a space, and %26 to an ampersand inside the value.
    EXPECT_EQ(reg["form"], (json{{"username", ""}, {"email", "a+b@velmor.test"}, {"password", "p&q"}}));
    EXPECT_EQ(reg["headers"]["content-type"], "application/x-www-form-urlencoded");

    const json& nodes = log[2];
    EXPECT_EQ(nodes["query"], "vless=1");
    EXPECT_EQ(nodes["headers"]["authorization"], "bearer " + token);
    for (const auto& item : nodes["headers"].items()) {
        const std::string& name = item.key();
        for (char c : name)
            EXPECT_FALSE(c >= 'A' && c <= 'Z') << "header names are lower-case: " << name;
        EXPECT_NE(name, "remote_addr") << "only headers that were on the wire";
    }
    EXPECT_EQ(log[3]["path"], "/web/tutorial");

    ASSERT_TRUE(service.reset());
    EXPECT_EQ(json::parse(service.requests()), json::array());
}

} // namespace
} // namespace velmor::test
