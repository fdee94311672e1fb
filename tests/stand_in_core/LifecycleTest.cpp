// How the stand-in core ends, and what it prints.
#include "LocalWebServer.h"
#include "Output.h"
#include "Ports.h"
#include "RawClient.h"
#include "StandInCore.h"
#include "SystemConventions.h"

#include <csignal>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using nlohmann::json;
using velmor::test::RawClient;
using velmor::test::StandInCore;

namespace {

TEST(StandInLifecycle, EndSignalsStopTheCoreWithExitZeroDespiteOpenConnections)
{
    // Both end signals are checked in turn, each with a fresh core and web server, so one run's
    // connections cannot carry into the next.
    for (int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(sig == SIGINT ? "SIGINT" : "SIGTERM");
        velmor::test::LocalWebServer web;
        StandInCore core;
        // An open tunnel, a half-sent request and an unfinished SOCKS handshake.
        RawClient tunnel(core.httpPort());
        const std::string host = "127.0.0.1:" + std::to_string(web.port());
        ASSERT_TRUE(tunnel.send("CONNECT " + host + " HTTP/1.1\r\n\r\n"));
        // The 200 head shows the tunnel is established before the signal, not still connecting.
        ASSERT_EQ(tunnel.readHead().rfind("HTTP/1.1 200", 0), 0u);
        RawClient halfRequest(core.httpPort());
        // Only the request line is sent, without the blank line that ends a head, so the proxy is
        // left waiting for more.
        ASSERT_TRUE(halfRequest.send("GET http://" + host + "/hello HTTP/1.1\r\n"));
        RawClient socks(core.socksPort());
        // A lone first greeting byte leaves the SOCKS handshake unfinished.
        ASSERT_TRUE(socks.send(std::string("\x05", 1)));

        core.process().signal(sig);
        // The wait is bounded at twenty seconds; the output is printed on failure to show how the
        // core ended.
        EXPECT_EQ(core.process().exitCode(std::chrono::seconds(20)), 0) << core.process().output();
        EXPECT_NE(core.process().output().find("stopped"), std::string::npos);
        // An empty read means the core closed the tunnel when it exited, rather than leaving the
        // client to hit its receive time-out.
        EXPECT_EQ(tunnel.readToEnd(), "");
    }
}

TEST(StandInLifecycle, OutputTellsWhatHappensButNeverTheSecret)
{
    // The transcript file gets the same lines and the exit code.
    velmor::test::TempDir folder;
    const std::string transcript = folder.file("transcript.txt");
    StandInCore::Options options;
    // The environment variable names the file the core copies its output into.
    options.env[velmor::standin::kTranscriptVariable] = transcript;
    StandInCore core(options);
    const std::string file = core.writeFile(
        "full.yaml", core.baseYaml() + "proxies:\n  - {name: n1, type: trojan, server: s, port: 1, password: hunter2}\n"
                                       "proxy-groups:\n  - {name: Proxy, type: select, proxies: [n1]}\n");
    ASSERT_EQ(core.call("PUT", "/configs", json{{"path", file}}.dump()).status, 204);
    ASSERT_EQ(core.call("PUT", "/proxies/Proxy", R"({"name":"n1"})").status, 204);
    // A rejected call whose header contains the secret: if the core printed the header it got, the
    // secret would show up in the output.
    core.callAs("Bearer " + core.secret() + "-wrong", "GET", "/version");
    core.process().signal(SIGINT);
    // The output is read only after the exit, so every line up to the stop has been written.
    ASSERT_EQ(core.process().exitCode(std::chrono::seconds(20)), 0);

    const std::string output = core.process().output();
    for (const char* expected : {"HTTP proxy listening at 127.0.0.1:", "SOCKS proxy listening at 127.0.0.1:",
                                 "RESTful API listening at 127.0.0.1:", "loaded ", "selected 'n1' in 'Proxy'"})
        EXPECT_NE(output.find(expected), std::string::npos) << expected << "\n" << output;
    EXPECT_EQ(output.find(core.secret()), std::string::npos);
    EXPECT_EQ(output.find("hunter2"), std::string::npos);
    // Both the output and the transcript are written as text: on Windows each line ends in CR LF.
    const std::string lineEnd = velmor::test::kTextLineEnd;
    // The transcript must hold exactly the output plus a final exit line, ended with the
    // platform's text line end.
    EXPECT_EQ(velmor::test::ReadFile(transcript), output + "exit 0" + lineEnd);
}

TEST(StandInLifecycle, AStartWithItsProxyPortTakenRunsWithoutThatListener)
{
    // The socket keeps its port bound for the whole test, so the core's HTTP listener cannot take
    // it.
    velmor::test::ListeningSocket taken;
    ASSERT_TRUE(taken.ok());
    velmor::test::TempDir home;
    const uint16_t controller = velmor::test::PickFreePort();
    const std::string file = home.file("config_info.yaml");
    velmor::test::WriteFile(file, "port: " + std::to_string(taken.port()) +
                                      "\nsocks-port: 0\nexternal-controller: 127.0.0.1:" + std::to_string(controller) + "\n");
    velmor::test::ChildProcess core({velmor::test::BinPath("Assets/syscode"), "-d", home.path(), "-f", file});
    // The wait ends when the core has died or its controller accepts connections; an open
    // controller shows that startup got past the failed listener.
    ASSERT_TRUE(velmor::test::WaitFor([&] { return !core.running() || velmor::test::CanConnect(controller); },
                                      std::chrono::seconds(30)));
    // The core must still run: a proxy listener that cannot bind is logged, not fatal.
    ASSERT_TRUE(core.running()) << core.output();
    EXPECT_NE(core.output().find("start HTTP proxy error: listen tcp"), std::string::npos) << core.output();
    core.signal(SIGINT);
    EXPECT_EQ(core.exitCode(std::chrono::seconds(20)), 0) << core.output();
}

// A controller port another core already listens on is taken, as it is for a current core:
// the second core runs on without its controller rather than share the port and answer
// half the requests.
TEST(StandInLifecycle, AControllerPortAnotherCoreListensOnIsNotShared)
{
    StandInCore first;
    velmor::test::TempDir home;
    const std::string file = home.file("config_info.yaml");
    velmor::test::WriteFile(file, "port: 0\nsocks-port: 0\nexternal-controller: 127.0.0.1:" +
                                      std::to_string(first.controllerPort()) + "\nsecret: another\n");
    velmor::test::ChildProcess second({velmor::test::BinPath("Assets/syscode"), "-d", home.path(), "-f", file});
    // The error line the second core prints when it cannot listen on the controller port.
    const std::string refused = "RESTful API: listen tcp 127.0.0.1:" + std::to_string(first.controllerPort());
    EXPECT_TRUE(velmor::test::WaitFor([&] { return second.output().find(refused) != std::string::npos; },
                                      std::chrono::seconds(30)))
        << second.output();
    // Every request reaches the first core alone: another core would refuse its secret.
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(first.call("GET", "/version").status, 200) << "request " << i;
}

TEST(StandInLifecycle, AllowLanMovesTheProxiesBetweenLoopbackAndEveryAddress)
{
    StandInCore core;
    // Allow-lan is switched on, then off; the output should show the listener reopened on every
    // address and then on loopback again.
    ASSERT_EQ(core.call("PATCH", "/configs", R"({"allow-lan":true})").status, 204);
    EXPECT_EQ(json::parse(core.call("GET", "/configs").body).at("allow-lan"), true);
    ASSERT_EQ(core.call("PATCH", "/configs", R"({"allow-lan":false})").status, 204);

    const std::string output = core.process().output();
    const std::string http = std::string(":").append(std::to_string(core.httpPort()));
    const auto everywhere = output.find("HTTP proxy listening at *" + http);
    // rfind takes the last loopback line, which must come after the every-address line; the
    // startup line comes before it.
    const auto loopbackAgain = output.rfind("HTTP proxy listening at 127.0.0.1" + http);
    ASSERT_NE(everywhere, std::string::npos) << output;
    ASSERT_NE(loopbackAgain, std::string::npos) << output;
    EXPECT_LT(everywhere, loopbackAgain);
    // After the round trip the HTTP listener is reachable on loopback again.
    EXPECT_TRUE(velmor::test::CanConnect(core.httpPort()));
}

} // namespace
