/*
 * Checks bearer-token authorization. The scheme word is matched in any case, the token must equal
 * an issued one exactly, and revoke_tokens invalidates every token issued so far until the next
 * login. Of the four paths, only the version path answers without any Authorization header, and it
 * still refuses a bad one.
 */
#include "ApiClient.h"

#include <gtest/gtest.h>

namespace velmor::test {
namespace {

TEST(TestServiceTokens, OnlyAnIssuedBearerTokenIsAccepted)
{
    TestService service;
    ApiClient api(service);
    const std::string token = api.login("demo@velmor.test", "velmor-demo");
    ASSERT_FALSE(token.empty());

    struct Case {
        std::string authorization;
        bool accepted;
    };
    const Case cases[] = {
        {"", false},
        {"bearer " + token, true},
        {"Bearer " + token, true},
        {"BEARER " + token, true},
        {"bearer " + token + "x", false},
        {"bearer wrong-token", false},
        {"Basic " + token, false},
        {"bearer ", false},
        {token, false},
    };
    for (const char* path : {"/api/client/v4/nodes?vless=1", "/api/client/v3/authUser", "/api/client/v3/refresh",
                             "/api/client/v3/version?tag=win&appverion=1.3.0"}) {
        // rfind from position 0 is a prefix test.
        const bool probe = std::string(path).rfind("/api/client/v3/version", 0) == 0;
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(path) + " with \"" + c.authorization + "\"");
            ApiReply reply = api.get(path, c.authorization);
            // Without any Authorization header the version request is the endpoint probe.
            bool accepted = c.accepted || (probe && c.authorization.empty());
            // A wrong or malformed header is refused with 401 on every path; only an absent header
            // is let through, and only on the version path.
            EXPECT_EQ(reply.status, accepted ? 200 : 401);
        }
    }
}

TEST(TestServiceTokens, TokensStayValidUntilRevoked)
{
    TestService service;
    ApiClient api(service);
    const std::string first = api.login("demo@velmor.test", "velmor-demo");
    const std::string second = api.login("demo@velmor.test", "velmor-demo");
    // Each login issues a distinct token, and both stay valid side by side.
    EXPECT_NE(first, second);
    EXPECT_EQ(api.get("/api/client/v4/nodes?vless=1", "bearer " + first).status, 200);
    EXPECT_EQ(api.get("/api/client/v4/nodes?vless=1", "bearer " + second).status, 200);

    // Revocation covers both tokens and both authenticated paths.
    ASSERT_TRUE(service.control(R"({"revoke_tokens":true})"));
    EXPECT_EQ(api.get("/api/client/v4/nodes?vless=1", "bearer " + first).status, 401);
    EXPECT_EQ(api.get("/api/client/v3/authUser", "bearer " + second).status, 401);
    // A new login is the way back in, as the client's re-login expects.
    const std::string third = api.login("demo@velmor.test", "velmor-demo");
    EXPECT_EQ(api.get("/api/client/v4/nodes?vless=1", "bearer " + third).status, 200);
}

} // namespace
} // namespace velmor::test
