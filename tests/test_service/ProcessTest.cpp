/*
 * Runs the service as a child process and checks its life cycle and command line. On SIGINT and
 * SIGTERM it exits with code 0 and frees its port even while an idle kept-alive connection is
 * open. It listens on the port given with --port and writes an access log of method, path and
 * outcome that carries no credentials or tokens. Bad options make it exit with code 2 and unusable
 * files with code 1, naming the problem in its output.
 */
#include "ApiClient.h"
#include "Ports.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <csignal>

namespace velmor::test {
namespace {

TEST(TestServiceProcess, EndsCleanlyOnInterruptAndTerminate)
{
    // A new service for each signal, since the signal ends the process.
    for (int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(sig);
        TestService service;
        // An open kept-alive connection must not hold the service up.
        httplib::Client idle(service.baseUrl());
        idle.set_keep_alive(true);
        // The request opens the kept-alive connection before the signal is sent.
        ASSERT_TRUE(idle.Get("/api/client/v3/getconfig"));
        service.process().signal(sig);
        EXPECT_EQ(service.process().exitCode(), 0);
        // After exit nothing listens on the port any more.
        EXPECT_FALSE(CanConnect(service.port()));
    }
}

TEST(TestServiceProcess, ListensOnTheGivenPort)
{
    // The port is chosen before start-up so the test can check the service uses exactly that one.
    const uint16_t port = PickFreePort();
    TestService service({"--port", std::to_string(port)});
    EXPECT_EQ(service.port(), port);
    EXPECT_EQ(service.hostSpec(), "127.0.0.1:" + std::to_string(port));
    EXPECT_EQ(ApiClient(service).get("/api/client/v3/getconfig").status, 200);
}

TEST(TestServiceProcess, AccessLogNamesRequestsButNoSecrets)
{
    TempDir dir;
    const std::string logPath = dir.file("access.log");
    std::string token;
    {
        TestService service({"--log", logPath});
        ApiClient api(service);
        token = api.login("demo@velmor.test", "velmor-demo");
        api.get("/api/client/v3/getconfig?email=demo%40velmor.test&password=velmor-demo");
        api.get("/api/client/v4/nodes?vless=1", "bearer " + token);
        // A drop fault without times, so the next request is logged as dropped instead of with a
        // status.
        ASSERT_TRUE(service.control(R"({"drop":true})"));
        api.get("/api/client/v3/authUser", "bearer " + token);
        EXPECT_EQ(service.stop(), 0);
    }
    const std::string log = ReadFile(logPath);
    // Each line ends in method, path and outcome; the getconfig line, whose query carried
    // credentials, shows that queries are left out.
    EXPECT_NE(log.find(" POST /api/client/v3/login 200\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" GET /api/client/v3/getconfig 200\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" GET /api/client/v4/nodes 200\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" GET /api/client/v3/authUser dropped\n"), std::string::npos) << log;
    ASSERT_FALSE(token.empty());
    // The password, the e-mail raw and percent-encoded, and the token all went over the wire in a
    // form body, a query or an Authorization header; none may appear in the log.
    for (const std::string& secret : {std::string("velmor-demo"), std::string("demo@velmor.test"),
                                      std::string("demo%40velmor.test"), token}) {
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
    }
}

TEST(TestServiceProcess, RefusesUnusableCommandLinesAndFixtures)
{
    TempDir dir;
    // Fixtures: truncated JSON, one without an accounts key, one whose account refers to a node id
    // that no node has, and a minimal one that loads.
    WriteFile(dir.file("not-json.json"), "{\"accounts\": [");
    WriteFile(dir.file("no-accounts.json"), R"({"config":{},"version":{},"login":{},"nodes":[],"new_account":{"user":{}}})");
    WriteFile(dir.file("bad-node-ids.json"),
              R"({"config":{},"version":{},"login":{},"nodes":[{"id":1}],"new_account":{"user":{}},)"
              R"("accounts":[{"email":"a@b","password":"p","user":{},"node_ids":[2]}]})");
    WriteFile(dir.file("ok.json"),
              R"({"config":{},"version":{},"login":{},"nodes":[],"new_account":{"user":{}},"accounts":[]})");

    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* message;
    };
    // Option errors exit with code 2 and unusable files with code 1; message is a fragment that
    // must appear in the output, and 70000 is above the largest 16-bit port number.
    const Case cases[] = {
        {{"--port", "70000"}, 2, "--port"},
        {{"--port", "80x"}, 2, "--port"},
        {{"--bogus", "1"}, 2, "unknown option"},
        {{"--port"}, 2, "needs a value"},
        {{"--cert", dir.file("c.pem")}, 2, "--cert and --key"},
        {{"--fault", "{\"status\":\"x\"}"}, 2, "status"},
        {{"--fixture", dir.file("missing.json")}, 1, "cannot be read"},
        {{"--fixture", dir.file("not-json.json")}, 1, "not valid JSON"},
        {{"--fixture", dir.file("no-accounts.json")}, 1, "accounts"},
        {{"--fixture", dir.file("bad-node-ids.json")}, 1, "node_ids"},
        {{"--fixture", dir.file("ok.json"), "--cert", dir.file("c.pem"), "--key", dir.file("k.pem")}, 1, "certificate"},
        {{"--fixture", dir.file("ok.json"), "--log", dir.path() + "/no/such/dir/log"}, 1, "cannot append"},
    };
    for (const auto& c : cases) {
        // Every run gets --port-file, and the case's own arguments follow it.
        std::vector<std::string> argv = {BinPath("velmor_test_service"), "--port-file", dir.file("port")};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        // The first and last arguments name the case; for a single argument they are the same.
        SCOPED_TRACE(c.args.front() + " " + c.args.back());
        ChildProcess child(argv);
        EXPECT_EQ(child.exitCode(), c.exitCode);
        EXPECT_NE(child.output().find(c.message), std::string::npos) << child.output();
    }
}

} // namespace
} // namespace velmor::test
