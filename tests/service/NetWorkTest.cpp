// The service client against the test service over real HTTP on loopback.
#include "service/NetWork.h"

#ifndef _WIN32 // an address-space cap (setrlimit) for one case below: Windows has none
#include <sys/resource.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

#include <nlohmann/json.hpp>
#include <gtest/gtest.h>

#include "LogCapture.h"
#include "Ports.h"
#include "TempDir.h"
#include "TestCertificate.h"
#include "TestService.h"
#include "app/App.h"
#include "service/records/AccountInfo.h"

using namespace std::chrono_literals;
using nlohmann::json;
using service::CNetWork;
using service::RequestResult;
using velmor::test::TestService;

namespace {

using Clock = std::chrono::steady_clock;

// A number of kB from /proc/self/status ("VmHWM", "VmSize").
long StatusKb(const std::string& key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key + ":", 0) == 0)
            return std::stol(line.substr(key.size() + 1));
    }
    return -1;
}

struct ClientFixture : ::testing::Test {
    ClientFixture()
    {
        client.SetLimits({.retryPause = 0ms});
        client.SetHost(svc.hostSpec().c_str());
    }
    json Requests() { return json::parse(svc.requests()); }
    json LastRequest()
    {
        json all = Requests();
        return all.empty() ? json() : all.back();
    }

    TestService svc;
    CNetWork client;
    std::string reply;
};

// Each operation's request exactly as it goes out, one after another on one client, so
// nothing of a request may show in the next.
TEST_F(ClientFixture, EveryOperationSendsItsOwnRequest)
{
    CApp app;
    app.CreateMembers();
    struct Case {
        const char* what;
        std::function<RequestResult()> call;
        const char* method;
        const char* path;
        const char* query;
        const char* body;
        bool token;
    } cases[] = {
        {"getconfig", [&] { return client.GetSysConfig(reply); }, "GET", "/api/client/v3/getconfig", "", "", false},
        {"getconfig with credentials", [&] { return client.GetConfigWithCredentials("demo@velmor.test", "", reply); },
            "GET", "/api/client/v3/getconfig", "email=demo%40velmor.test&password", "", false},
        {"register", [&] { return client.Register("new+1@velmor.test", "", reply); }, "POST", "/api/client/v2/register",
            "", "username=&email=new%2B1%40velmor.test&password=", false},
        {"login", [&] { return client.Login("demo@velmor.test", "velmor-demo", reply); }, "POST",
            "/api/client/v3/login", "", "email=demo%40velmor.test&password=velmor-demo", false},
        {"nodes", [&] { return client.GetNodes(reply); }, "GET", "/api/client/v4/nodes", "vless=1", "", true},
        {"authUser", [&] { return client.AuthUser(reply); }, "GET", "/api/client/v3/authUser", "", "", true},
        {"refresh", [&] { return client.Refresh(reply); }, "GET", "/api/client/v3/refresh", "", "", true},
        {"version", [&] { return client.CheckVersion(reply); }, "GET", "/api/client/v3/version",
            "tag=win&appverion=1.3.0", "", true},
    };
    for (const auto& c : cases) {
        svc.reset();
        reply.clear();
        c.call();
        if (std::string(c.what) == "login") {
            // The token of this login goes with every later request.
            auto lock = app.WriteRecords();
            ASSERT_TRUE(app.GetAccountInfo()->Parse(reply)) << reply;
        }
        json r = LastRequest();
        ASSERT_TRUE(r.is_object()) << c.what;
        EXPECT_EQ(r["method"], c.method) << c.what;
        EXPECT_EQ(r["path"], c.path) << c.what;
        EXPECT_EQ(r["query"].get<std::string>(), c.query) << c.what;
        EXPECT_EQ(r["body"].get<std::string>(), c.body) << c.what;
        EXPECT_EQ(r["headers"]["accept"], "application/json") << c.what;
        EXPECT_EQ(r["headers"].contains("authorization"), c.token) << c.what;
        if (c.token) {
            std::string expected = "bearer " + app.GetAccountInfo()->access_token;
            EXPECT_EQ(r["headers"]["authorization"], expected) << c.what;
        }
    }
}

TEST_F(ClientFixture, VersionBeforeAnyLoginCarriesNoToken)
{
    EXPECT_EQ(client.CheckVersion(reply), service::kReplyReceived);
    EXPECT_FALSE(LastRequest()["headers"].contains("authorization"));
}

TEST_F(ClientFixture, ResultCodesFollowTheStatus)
{
    struct Case {
        const char* fault;
        std::function<RequestResult()> call;
        RequestResult expected;
        int32_t status;
    } cases[] = {
        {R"({"status":445})", [&] { return client.Login("a@b.c", "x", reply); }, service::kRefused445, 445},
        {R"({"status":446})", [&] { return client.Register("a@b.c", "x", reply); }, service::kRefused446, 446},
        {R"({"status":445})", [&] { return client.GetSysConfig(reply); }, service::kRefused445, 445},
        {R"({"status":446})", [&] { return client.GetConfigWithCredentials("a", "b", reply); }, service::kRefused446, 446},
        {R"({"status":445})", [&] { return client.GetNodes(reply); }, service::kRequestFailed, 445},
        {R"({"status":446})", [&] { return client.CheckVersion(reply); }, service::kRequestFailed, 446},
        {R"({"status":200,"body":""})", [&] { return client.Login("a@b.c", "x", reply); }, service::kRequestFailed, 200},
        {R"({"status":201,"body":"{\"ret\":1}"})", [&] { return client.Login("a@b.c", "x", reply); },
            service::kReplyReceived, 201},
        {R"({"status":204})", [&] { return client.AuthUser(reply); }, service::kRequestFailed, 204},
    };
    for (const auto& c : cases) {
        svc.reset();
        ASSERT_TRUE(svc.control(c.fault)) << c.fault;
        reply = "before";
        RequestResult result = c.call();
        EXPECT_EQ(result, c.expected) << c.fault;
        EXPECT_EQ(client.LastHttpStatus(), c.status) << c.fault;
        // A failure leaves the reply alone.
        EXPECT_EQ(reply, result == service::kReplyReceived ? "{\"ret\":1}" : "before") << c.fault;
    }
}

TEST_F(ClientFixture, AFailedReplyReportsItsStatusLineNotItsBody)
{
    ASSERT_TRUE(svc.control(R"({"status":500,"body":"secret server details"})"));
    EXPECT_EQ(client.GetNodes(reply), service::kRequestFailed);
    EXPECT_EQ(client.LastHttpStatus(), 500);
    EXPECT_EQ(client.LastErrorTextA(), "HTTP/1.1 500 Internal Server Error");
    EXPECT_EQ(client.LastErrorText(), u"HTTP/1.1 500 Internal Server Error");
    EXPECT_TRUE(reply.empty());
}

TEST_F(ClientFixture, TransportFailuresHaveTheirTexts)
{
    client.SetLimits({.retryPause = 0ms, .timeout = 300ms});
    ASSERT_TRUE(svc.control(R"({"delay_ms":3000})"));
    EXPECT_EQ(client.GetNodes(reply), service::kRequestFailed);
    EXPECT_EQ(client.LastErrorTextA(), "url timeout");
    EXPECT_EQ(client.LastHttpStatus(), 0);

    svc.reset();
    ASSERT_TRUE(svc.control(R"({"drop":true})"));
    EXPECT_EQ(client.AuthUser(reply), service::kRequestFailed);
    EXPECT_EQ(client.LastHttpStatus(), 0);
    EXPECT_FALSE(client.LastErrorTextA().empty());

    // No server behind the port: a refused connection.
    CNetWork dead;
    dead.SetLimits({.retryPause = 0ms});
    dead.SetHost(("127.0.0.1:" + std::to_string(velmor::test::PickFreePort())).c_str());
    EXPECT_EQ(dead.CheckVersion(reply), service::kRequestFailed);
    EXPECT_EQ(dead.LastErrorTextA(), "connection url falure");

    // No host at all: refused before anything goes out.
    CNetWork nowhere;
    nowhere.SetLimits({.retryPause = 0ms});
    EXPECT_EQ(nowhere.GetNodes(reply), service::kRequestFailed);
    EXPECT_EQ(nowhere.LastErrorTextA(), "url host invalid");
}

TEST_F(ClientFixture, AReplyEndsAtItsFirstNulByte)
{
    ASSERT_TRUE(svc.control(R"({"status":200,"body":"abc\u0000def"})"));
    EXPECT_EQ(client.AuthUser(reply), service::kReplyReceived);
    EXPECT_EQ(reply, "abc");
}

// The retry pause after a failed GET and none after a failed POST, each with its INFO
// line; the request time-out.
TEST(RetryAndTimeOut, AFailedGetPausesAndAFailedPostDoesNot)
{
    velmor::test::LogCapture log;
    TestService svc;
    CNetWork client;
    client.SetHost(svc.hostSpec().c_str());
    ASSERT_TRUE(svc.control(R"({"status":500})"));
    std::string reply;

    auto start = Clock::now();
    EXPECT_EQ(client.AuthUser(reply), service::kRequestFailed);
    const auto get = Clock::now() - start;
    EXPECT_GE(get, CNetWork::kRetryPause);
    EXPECT_EQ(CNetWork::kRetryPause, 3000ms);
    EXPECT_EQ(log.Count("[INFO]    "), 1u) << log.Text();
    EXPECT_EQ(log.Count(" : get 重试0次数\n"), 1u) << log.Text();

    start = Clock::now();
    EXPECT_EQ(client.Login("a@b.c", "p", reply), service::kRequestFailed);
    EXPECT_LT(Clock::now() - start, CNetWork::kRetryPause);
    EXPECT_EQ(log.Count("[INFO]    "), 2u) << log.Text();
    EXPECT_EQ(log.Count(" : 重试1次数\n"), 1u) << log.Text();
}

TEST(RetryAndTimeOut, ARequestEndsAfterFifteenSeconds)
{
    TestService svc;
    CNetWork client;
    client.SetLimits({.retryPause = 0ms});
    client.SetHost(svc.hostSpec().c_str());
    ASSERT_TRUE(svc.control(R"({"path":"/api/client/v3/login","delay_ms":60000})"));
    std::string reply;
    const auto start = Clock::now();
    EXPECT_EQ(client.Login("a@b.c", "p", reply), service::kRequestFailed);
    const auto took = Clock::now() - start;
    EXPECT_EQ(client.LastErrorTextA(), "url timeout");
    EXPECT_GE(took, 15000ms);
    EXPECT_LT(took, 45000ms);
}

// A hostile service: replies that would take unbounded memory or time end as failures of
// their own, and the client's request object serves the next request as before. The
// bound is lowered to 4 MiB: what a body over it shows holds for the program's 64 MiB,
// and 64 MiB of body may not arrive within the time-out on a loaded machine.
TEST_F(ClientFixture, OversizedAndEndlessBodiesFailAndTheNextRequestWorks)
{
    constexpr size_t kBound = size_t{4} << 20;
    client.SetLimits({.retryPause = 0ms, .maxReplyBody = kBound});
    velmor::test::LogCapture log;
    // A small one decodes whole: the stream is real gzip, and bodies below the bound pass.
    ASSERT_TRUE(svc.control(R"({"path":"/api/client/v3/authUser","times":1,"bomb_bytes":3000000})"));
    EXPECT_EQ(client.AuthUser(reply), service::kReplyReceived);
    EXPECT_EQ(reply, std::string(3000000, ' '));
    const long peakBefore = StatusKb("VmHWM");
    struct Case {
        const char* what;
        const char* fault;
    } cases[] = {
        // About 2 MB on the wire that would decode to 2 GiB.
        {"gzip bomb", R"({"path":"/api/client/v4/nodes","times":1,"bomb_bytes":2147483648})"},
        {"endless body", R"({"path":"/api/client/v4/nodes","times":1,"endless":true})"},
    };
    for (const auto& c : cases) {
        svc.reset();
        ASSERT_TRUE(svc.control(c.fault)) << c.what;
        reply = "before";
        const auto start = Clock::now();
        EXPECT_EQ(client.GetNodes(reply), service::kRequestFailed) << c.what;
        EXPECT_LT(Clock::now() - start, CNetWork::kTimeout) << c.what;
        EXPECT_EQ(reply, "before") << c.what;
        EXPECT_EQ(client.LastHttpStatus(), 0) << c.what;
        EXPECT_EQ(client.LastErrorTextA(), "reply body larger than " + std::to_string(kBound) + " bytes") << c.what;
        // The same request object answers the next request.
        EXPECT_EQ(client.GetNodes(reply), service::kRequestFailed) << c.what; // 401: no token
        EXPECT_EQ(client.LastHttpStatus(), 401) << c.what;
        EXPECT_EQ(client.CheckVersion(reply), service::kReplyReceived) << c.what;
    }
    // What the bodies would have taken is far above what the bound lets through (4 MiB,
    // with a copy while a buffer grows, and a sanitiser's quarantine).
    EXPECT_LT(StatusKb("VmHWM") - peakBefore, 512L * 1024);
    EXPECT_EQ(log.Count("reply of http://" + svc.hostSpec() +
                        "/api/client/v4/nodes is larger than 4 MiB after decoding; the request failed"),
        2u)
        << log.Text();
}

// The time-out holds while a body keeps trickling in.
TEST_F(ClientFixture, ASlowEndlessBodyEndsAtTheTimeOut)
{
    client.SetLimits({.retryPause = 0ms, .timeout = 1500ms});
    ASSERT_TRUE(svc.control(R"({"path":"/api/client/v3/authUser","endless":true,"chunk_delay_ms":100})"));
    const auto start = Clock::now();
    EXPECT_EQ(client.AuthUser(reply), service::kRequestFailed);
    EXPECT_LT(Clock::now() - start, 30s);
    EXPECT_EQ(client.LastErrorTextA(), "url timeout");
    EXPECT_EQ(client.CheckVersion(reply), service::kReplyReceived);
}

#ifndef _WIN32 // an address-space cap for a child process: Windows has none
// Memory runs out while a reply arrives: the allocation fails inside libcurl's write
// callback. The request fails, and the client's request object serves the next request.
// In a child process of its own, whose address space is capped a little above its size.
TEST_F(ClientFixture, AnAllocationFailureInsideTheTransferLeavesTheClientWorking)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitiser's shadow memory does not fit under an address-space cap";
#endif
    ASSERT_TRUE(svc.control(R"({"path":"/api/client/v4/nodes","times":1,"bomb_bytes":1073741824})"));
    ASSERT_TRUE(client.CheckVersion(reply) == service::kReplyReceived); // handles and buffers made
    auto capped = [this] {
        const rlim_t size = static_cast<rlim_t>(StatusKb("VmSize")) * 1024;
        rlimit cap{size + (40u << 20), RLIM_INFINITY};
        if (setrlimit(RLIMIT_AS, &cap) != 0)
            return 10;
        std::string body = "before";
        if (client.GetNodes(body) != service::kRequestFailed || body != "before")
            return 11;
        const std::string error = client.LastErrorTextA();
        if (error.find("while receiving the reply") == std::string::npos) {
            std::fprintf(stderr, "error text: %s\n", error.c_str());
            return 12;
        }
        return client.CheckVersion(body) == service::kReplyReceived ? 0 : 13;
    };
    EXPECT_EXIT(_exit(capped()), ::testing::ExitedWithCode(0), "");
}
#endif

TEST(Probe, TheFirstEndpointAnsweringExactly200BecomesTheHost)
{
    TestService answers201;
    TestService answers200;
    ASSERT_TRUE(answers201.control(R"({"path":"/api/client/v3/version","status":201})"));
    std::string deadHost = "127.0.0.1:" + std::to_string(velmor::test::PickFreePort());

    CNetWork client;
    client.SetLimits({.retryPause = 0ms});
    client.SetHostList({{6, u"死", deadHost, false}, {5, u"201", answers201.hostSpec(), false},
        {0, u"好", answers200.hostSpec(), false}});
    std::string reply;
    EXPECT_EQ(client.GetSysConfig(reply), service::kReplyReceived);
    EXPECT_EQ(client.CurrentHost(), answers200.hostSpec());
    EXPECT_EQ(client.LastHttpStatus(), 200);

    // The probe asked with the version query and no token; the configuration followed.
    json log = json::parse(answers200.requests());
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0]["path"], "/api/client/v3/version");
    EXPECT_EQ(log[0]["query"], "tag=win&appverion=1.3.0");
    EXPECT_FALSE(log[0]["headers"].contains("authorization"));
    EXPECT_EQ(log[1]["path"], "/api/client/v3/getconfig");
}

TEST(Probe, NoAnsweringEndpointLeavesTheHostAndTheConfigurationRequestFollows)
{
    TestService current;
    std::string deadHost = "127.0.0.1:" + std::to_string(velmor::test::PickFreePort());
    CNetWork client;
    client.SetLimits({.retryPause = 0ms});
    client.SetHost(current.hostSpec().c_str());
    ASSERT_TRUE(current.control(R"({"path":"/api/client/v3/version","status":503})"));
    client.SetHostList({{0, u"a", deadHost, false}, {1, u"b", current.hostSpec(), false}});
    std::string reply;
    EXPECT_EQ(client.GetSysConfig(reply), service::kReplyReceived);
    EXPECT_EQ(client.CurrentHost(), current.hostSpec());

    // An empty list: no probe request at all.
    current.reset();
    client.SetHostList({});
    EXPECT_EQ(client.GetSysConfig(reply), service::kReplyReceived);
    json log = json::parse(current.requests());
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0]["path"], "/api/client/v3/getconfig");
}

TEST(Tls, ASelfSignedServiceIsRefused)
{
    velmor::test::TempDir dir;
    const auto certificate = velmor::test::MakeTestCertificate(dir, "service", "127.0.0.1", "IP:127.0.0.1");
    ASSERT_FALSE(certificate.cert.empty());
    TestService secure({"--cert", certificate.cert, "--key", certificate.key});

    CNetWork client;
    client.SetLimits({.retryPause = 0ms});
    client.SetHostList({{0, u"tls", secure.hostSpec(), true}});
    std::string reply;
    EXPECT_NE(client.GetSysConfig(reply), service::kReplyReceived);
    EXPECT_TRUE(client.IsSecure());
    EXPECT_EQ(client.LastHttpStatus(), 0);
    EXPECT_TRUE(reply.empty());
}

size_t OpenDescriptors()
{
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}

// The spare request objects of the pool hold no handles and no sockets until they are used.
TEST(RequestPool, IdleRequestObjectsHoldNoDescriptors)
{
    const size_t before = OpenDescriptors();
    auto client = std::make_unique<CNetWork>();
    EXPECT_LE(OpenDescriptors(), before + 2);
    auto spare = client->TakeSession();
    ASSERT_NE(spare, nullptr);
    TestService svc;
    http::HttpParams params;
    params.url = svc.baseUrl() + "/api/client/v3/version";
    params.timeout = CNetWork::kTimeout;
    EXPECT_EQ(spare->Get(params).status, 200); // made on first use
    client->ReturnSession(spare);
    client.reset();
    spare.reset();
    EXPECT_LE(OpenDescriptors(), before + 2);
}

TEST(Download, MakesNoRequest)
{
    CNetWork client;
    EXPECT_FALSE(client.Download("http://127.0.0.1:1/file"));
}

} // namespace
