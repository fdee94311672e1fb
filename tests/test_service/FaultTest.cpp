/*
 * Exercises fault injection: a JSON control document makes the running service change, delay, drop
 * or corrupt the answers to matching requests until its times count runs out or a reset clears it.
 * In the main table, each case resets the service, installs one control and sends requests whose
 * outcomes show the fault's scope, duration and effect. Further tests show that faults on one path
 * queue in order, that control refuses malformed or contradictory documents and leaves no fault
 * behind, that --fault installs the same faults at start-up, and that a long delay neither blocks
 * other paths nor holds up shutdown.
 */
#include "ApiClient.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

namespace velmor::test {
namespace {

using nlohmann::json;

// The query is part of the target, yet the first fault, given a path without a query, still
// matches this request, so faults match on the path alone.
const char* const kNodes = "/api/client/v4/nodes?vless=1";
const char* const kConfig = "/api/client/v3/getconfig";
const char* const kLogin = "/api/client/v3/login";

TEST(TestServiceFaults, EachFaultKindChangesTheAnswersItMatches)
{
    TestService service;
    ApiClient api(service);
    // Taken before any fault is installed; resets do not revoke it, since the final check after
    // reset still authenticates with it.
    const std::string bearer = "bearer " + api.login("demo@velmor.test", "velmor-demo");
    const std::string loginForm = FormOf("demo@velmor.test", "velmor-demo");
    auto nodes = [&] { return api.get(kNodes, bearer); };
    auto config = [&] { return api.get(kConfig); };
    auto login = [&] { return api.postForm(kLogin, loginForm); };
    // Success needs an HTTP answer, status 200 and ret equal to 1; value gives null when ret is
    // absent.
    auto ok = [](const ApiReply& r) { return r.answered && r.status == 200 && r.json().value("ret", json()) == 1; };

    struct Case {
        const char* control;
        std::function<void()> check;
    };
    // Without a path a control matches every API path, and times counts matched requests.
    const Case cases[] = {
        {R"({"path":"/api/client/v4/nodes","status":401,"times":1})",
         [&] {
             EXPECT_TRUE(ok(login())) << "another path is untouched";
             EXPECT_EQ(nodes().status, 401);
             EXPECT_TRUE(ok(nodes())) << "times 1 applies once";
         }},
        {R"({"status":445})",
         [&] {
             EXPECT_EQ(login().status, 445);
             EXPECT_EQ(config().status, 445);
             EXPECT_EQ(login().status, 445) << "without times it lasts until reset";
         }},
        {R"({"status":446,"times":2})",
         [&] {
             // The count of 2 is shared across paths: one config request and one login use it up,
             // and the third request is served normally.
             EXPECT_EQ(config().status, 446);
             EXPECT_EQ(login().status, 446);
             EXPECT_TRUE(ok(login()));
         }},
        {R"({"status":500})",
         [&] {
             ApiReply r = config();
             EXPECT_EQ(r.status, 500);
             EXPECT_EQ(r.json().value("ret", json()), 0) << "a refusal still comes in the envelope";
         }},
        {R"({"status":500,"body":"server exploded"})",
         [&] {
             // A body in the control replaces the whole reply body, so it need not be JSON.
             ApiReply r = nodes();
             EXPECT_EQ(r.status, 500);
             EXPECT_EQ(r.body, "server exploded");
         }},
        {R"({"status":201})",
         [&] {
             // A status alone keeps the normal body, here a login success sent under a non-200
             // status.
             ApiReply r = login();
             EXPECT_EQ(r.status, 201);
             EXPECT_EQ(r.json()["data"]["access_token"].is_string(), true) << "the normal body";
         }},
        {R"({"path":"/api/client/v3/getconfig","body":""})",
         [&] {
             // An empty body string still overrides: the reply keeps status 200 but carries
             // nothing.
             ApiReply r = config();
             EXPECT_EQ(r.status, 200);
             EXPECT_EQ(r.body, "");
         }},
        {R"({"malformed":true})",
         [&] {
             // malformed keeps the status and sends a non-empty body that does not parse as JSON.
             ApiReply r = nodes();
             EXPECT_EQ(r.status, 200);
             EXPECT_FALSE(r.body.empty());
             EXPECT_TRUE(r.json().is_discarded()) << r.body;
         }},
        {R"({"ret":0,"msg":"账户异常"})",
         [&] {
             json r = login().json();
             EXPECT_EQ(r["ret"], 0);
             EXPECT_EQ(r["msg"], "账户异常");
         }},
        {R"({"ret":"1","msg":5})",
         [&] {
             // ret and msg replace just those members, even with values of the wrong type, and the
             // rest of the body is left as it was.
             json r = config().json();
             EXPECT_EQ(r["ret"], "1");
             EXPECT_EQ(r["msg"], 5);
             EXPECT_TRUE(r["data"]["tag"].is_number_integer()) << "the rest of the reply stays";
         }},
        {R"({"path":"/api/client/v4/nodes","data":{"not":"a list"}})",
         [&] { EXPECT_EQ(nodes().json()["data"], (json{{"not", "a list"}})); }},
        {R"({"drop":true,"times":1})",
         [&] {
             // drop ends the connection with no HTTP reply, and times 1 limits it to this request.
             ApiReply r = login();
             EXPECT_FALSE(r.answered) << "status " << r.status << " body " << r.body;
             EXPECT_TRUE(ok(login()));
         }},
        {R"({"delay_ms":1,"times":1})", [&] { EXPECT_TRUE(ok(config())) << "a short delay still answers"; }},
        {R"({"path":"/web/login","status":503})", [&] { EXPECT_EQ(api.get("/web/login").status, 503); }},
        {R"({"status":500})",
         [&] {
             // A path-less 500 leaves web paths alone, although the previous case shows a web path
             // can be hit by naming it; the request log, read through a control path, still parses
             // as an array.
             EXPECT_EQ(api.get("/web/login").status, 200) << "without a path only API paths are hit";
             EXPECT_TRUE(json::parse(service.requests(), nullptr, false).is_array()) << "control paths are never hit";
         }},
    };
    // The reset before each control keeps one case's fault out of the next; a refused reset or
    // control aborts the test.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.control);
        ASSERT_TRUE(service.reset());
        ASSERT_TRUE(service.control(c.control));
        c.check();
    }
    ASSERT_TRUE(service.reset());
    EXPECT_TRUE(ok(nodes())) << "reset ends every fault";
}

TEST(TestServiceFaults, FaultsQueueInTheOrderGiven)
{
    TestService service;
    ApiClient api(service);
    // Two one-time faults on the same path are used in the order they were installed, after which
    // normal answers resume.
    ASSERT_TRUE(service.control(R"({"path":"/api/client/v3/getconfig","status":445,"times":1})"));
    ASSERT_TRUE(service.control(R"({"path":"/api/client/v3/getconfig","status":446,"times":1})"));
    EXPECT_EQ(api.get(kConfig).status, 445);
    EXPECT_EQ(api.get(kConfig).status, 446);
    EXPECT_EQ(api.get(kConfig).status, 200);
}

TEST(TestServiceFaults, ControlRefusesWhatItCannotDo)
{
    TestService service;
    // Each body is refused for its own reason: not an object, no effect at all, a value of the
    // wrong type, an out-of-range status, zero times or zero bytes, a negative delay, a misspelled
    // key, a relative path, or effects that exclude each other.
    for (const char* body : {"not json", "[]", "{}", R"({"times":2})", R"({"status":"500"})", R"({"status":99})",
                             R"({"status":500,"times":0})", R"({"stauts":500})", R"({"path":"api","status":500})",
                             R"({"drop":true,"status":500})", R"({"malformed":true,"body":"x"})", R"({"drop":1})",
                             R"({"delay_ms":-5})", R"({"revoke_tokens":"yes"})", R"({"bomb_bytes":0})",
                             R"({"bomb_bytes":10,"status":500})", R"({"endless":true,"body":"x"})",
                             R"({"endless":true,"bomb_bytes":10})", R"({"endless":"yes"})"}) {
        SCOPED_TRACE(body);
        EXPECT_FALSE(service.control(body));
    }
    ApiClient api(service);
    EXPECT_EQ(api.get(kConfig).status, 200) << "a refused control leaves no fault behind";
}

TEST(TestServiceFaults, FaultsComeFromTheCommandLineToo)
{
    // Each --fault takes one control document, and both are installed before the first request.
    TestService service({"--fault", R"({"path":"/api/client/v3/login","status":446,"times":1})", "--fault",
                         R"({"path":"/api/client/v3/getconfig","malformed":true})"});
    ApiClient api(service);
    EXPECT_EQ(api.postForm(kLogin, FormOf("demo@velmor.test", "velmor-demo")).status, 446);
    // The login helper fails the test itself when refused, so a non-empty token shows that the
    // times 1 fault was used up by the request before it.
    EXPECT_FALSE(api.login("demo@velmor.test", "velmor-demo").empty());
    EXPECT_TRUE(api.get(kConfig).json().is_discarded());
}

// A delay far beyond the client's time-out: the client gives up, and the service still
// ends at once when told to, instead of sitting out the delay.
TEST(TestServiceFaults, DelayOutlastsTheClientAndEndsWithTheService)
{
    TestService service;
    // 600000 ms is ten minutes, far past the one-second read timeout of the client below.
    ASSERT_TRUE(service.control(R"({"path":"/api/client/v3/getconfig","delay_ms":600000})"));
    ApiClient impatient(service, std::chrono::seconds(1));
    EXPECT_FALSE(impatient.get(kConfig).answered);
    EXPECT_EQ(impatient.get("/api/client/v3/version?tag=win&appverion=1.3.0").status, 200)
        << "other paths answer meanwhile";
    // stop returns the exit code; 0 shows that the pending delayed request did not hold up a clean
    // shutdown.
    EXPECT_EQ(service.stop(), 0);
}

} // namespace
} // namespace velmor::test
