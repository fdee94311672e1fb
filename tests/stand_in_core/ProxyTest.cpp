// Traffic through the stand-in core's HTTP and SOCKS5 listeners to a real local web server,
// and the listeners following the loaded configuration.
#include "LocalWebServer.h"
#include "Ports.h"
#include "RawClient.h"
#include "StandInCore.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using nlohmann::json;
using velmor::test::LocalWebServer;
using velmor::test::RawClient;
using velmor::test::StandInCore;

namespace {

// Connection: close makes the target end the stream, so readToEnd returns once the answer is
// complete.
std::string Get(const std::string& target, const std::string& host)
{
    return "GET " + target + " HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n";
}

// web is declared before core, so it is built first and destroyed last and outlives every proxied
// connection.
class StandInProxies : public ::testing::Test {
protected:
    std::string webHost() const { return "127.0.0.1:" + std::to_string(web.port()); }

    LocalWebServer web;
    StandInCore core;
};

TEST_F(StandInProxies, HttpProxyForwardsAbsoluteUriRequests)
{
    {
        RawClient client(core.httpPort());
        ASSERT_TRUE(client.connected());
        // The proxy's own headers are sent so the test can check that the proxy strips them before
        // forwarding.
        ASSERT_TRUE(client.send("GET http://" + webHost() + "/hello?x=1 HTTP/1.1\r\nHost: " + webHost() +
                                "\r\nProxy-Connection: keep-alive\r\nProxy-Authorization: Basic dTpw\r\n\r\n"));
        std::string answer = client.readToEnd();
        EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
        EXPECT_NE(answer.find("hello from the target"), std::string::npos) << answer;
        // The target gets the origin form and none of the proxy's own headers.
        EXPECT_EQ(web.lastTarget(), "/hello?x=1");
        EXPECT_FALSE(web.lastHadHeader("Proxy-Authorization"));
        EXPECT_FALSE(web.lastHadHeader("Proxy-Connection"));
    }
    {
        RawClient client(core.httpPort());
        // A percent-encoded part plus 100000 filler bytes makes the body span many reads, checking
        // that the proxy forwards all of it.
        const std::string body = "name=%E9%A6%99&x=" + std::string(100000, 'y');
        ASSERT_TRUE(client.send("POST http://" + webHost() + "/echo HTTP/1.1\r\nHost: " + webHost() +
                                "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
                                "\r\n\r\n" + body));
        std::string answer = client.readToEnd();
        // Only the first 200 bytes are printed on failure, to keep the log short.
        EXPECT_NE(answer.find("got: " + body), std::string::npos) << answer.substr(0, 200);
    }
}

TEST_F(StandInProxies, HttpProxyTunnelsConnect)
{
    RawClient client(core.httpPort());
    ASSERT_TRUE(client.send("CONNECT " + webHost() + " HTTP/1.1\r\nHost: " + webHost() + "\r\n\r\n"));
    // After the 200 head the connection carries raw bytes to the target, so a plain origin-form
    // GET goes straight through.
    std::string head = client.readHead();
    ASSERT_EQ(head.rfind("HTTP/1.1 200", 0), 0u) << head;
    ASSERT_TRUE(client.send(Get("/hello", webHost())));
    std::string answer = client.readToEnd();
    EXPECT_NE(answer.find("hello from the target"), std::string::npos) << answer;
    EXPECT_EQ(web.lastTarget(), "/hello");
}

TEST_F(StandInProxies, HttpProxyAnswersFailuresItself)
{
    // The free port is meant to have no listener, so the proxy's own connection attempts to it
    // fail.
    const std::string closed = "127.0.0.1:" + std::to_string(velmor::test::PickFreePort());
    // An unreachable target must give 502; a request the proxy cannot route (origin form, empty
    // host, malformed line) gives 400.
    struct Case {
        std::string request;
        const char* status;
    } cases[] = {
        {"CONNECT " + closed + " HTTP/1.1\r\n\r\n", "HTTP/1.1 502"},
        {Get("http://" + closed + "/", closed), "HTTP/1.1 502"},
        {Get("/hello", webHost()), "HTTP/1.1 400"},
        {"CONNECT :80 HTTP/1.1\r\n\r\n", "HTTP/1.1 400"},
        {"NONSENSE\r\n\r\n", "HTTP/1.1 400"},
    };
    for (const auto& c : cases) {
        RawClient client(core.httpPort());
        ASSERT_TRUE(client.send(c.request));
        std::string head = client.readHead();
        // rfind at position 0 checks that the head starts with the expected status.
        EXPECT_EQ(head.rfind(c.status, 0), 0u) << c.request << " -> " << head;
    }
}

TEST_F(StandInProxies, SocksProxyConnectsByAddressAndByName)
{
    // Both SOCKS address types are tried on fresh connections, address first, then name.
    for (bool byName : {false, true}) {
        SCOPED_TRACE(byName ? "by name" : "by address");
        RawClient client(core.socksPort());
        ASSERT_EQ(client.socksGreet(0), 0);
        // "localhost" may resolve to ::1 first; the proxy tries every address.
        ASSERT_EQ(client.socksConnect(byName ? "localhost" : "127.0.0.1", web.port(), byName), 0);
        ASSERT_TRUE(client.send(Get("/hello", webHost())));
        EXPECT_NE(client.readToEnd().find("hello from the target"), std::string::npos);
    }
}

TEST_F(StandInProxies, SocksProxyRefusesWhatItCannotDo)
{
    {
        RawClient client(core.socksPort());
        EXPECT_EQ(client.socksGreet(2), 0xFF);   // user and password: not offered
    }
    {
        RawClient client(core.socksPort());
        ASSERT_EQ(client.socksGreet(0), 0);
        EXPECT_EQ(client.socksConnect("127.0.0.1", velmor::test::PickFreePort(), false), 5);   // refused
    }
    {
        RawClient client(core.socksPort());
        ASSERT_EQ(client.socksGreet(0), 0);
        ASSERT_TRUE(client.send(std::string("\x05\x02\x00\x01\x7f\x00\x00\x01\x00\x50", 10)));   // BIND
        // The reply is read as 10 bytes, the size of a reply with an IPv4 bound address; its
        // second byte holds the code.
        std::string reply = client.readExactly(10);
        ASSERT_EQ(reply.size(), 10u);
        EXPECT_EQ(reply[1], '\x07');
    }
}

TEST_F(StandInProxies, RejectRulesAreHonoured)
{
    // Loopback targets are rejected and everything else goes direct; the one loaded file applies
    // to both listeners.
    const std::string body = "rules:\n  - IP-CIDR,127.0.0.0/8,REJECT\n  - MATCH,DIRECT\n";
    ASSERT_EQ(core.call("PUT", "/configs", json{{"path", core.writeFile("reject.yaml", core.baseYaml() + body)}}.dump())
                  .status,
              204);
    RawClient http(core.httpPort());
    ASSERT_TRUE(http.send(Get("http://" + webHost() + "/hello", webHost())));
    // For HTTP the proxy answers a rejected target with 403 itself.
    EXPECT_EQ(http.readHead().rfind("HTTP/1.1 403", 0), 0u);

    RawClient socks(core.socksPort());
    ASSERT_EQ(socks.socksGreet(0), 0);
    // The SOCKS listener reports the same rejection as a reply code.
    EXPECT_EQ(socks.socksConnect("127.0.0.1", web.port(), false), 2);

    // Names do not match address rules (nothing is resolved for rules).
    RawClient byName(core.socksPort());
    ASSERT_EQ(byName.socksGreet(0), 0);
    // The name goes through because rules are matched against the name as given, not against an
    // address.
    EXPECT_EQ(byName.socksConnect("localhost", web.port(), true), 0);
}

TEST_F(StandInProxies, ListenersFollowTheLoadedPorts)
{
    const uint16_t oldHttp = core.httpPort();
    uint16_t newHttp = 0;
    uint16_t mixed = 0;
    // Ports are drawn until the two new ones differ from each other and from the core's current
    // ports, so the load really moves the HTTP listener and adds a separate mixed one.
    do {
        newHttp = velmor::test::PickFreePort();
        mixed = velmor::test::PickFreePort();
    } while (newHttp == mixed || newHttp == oldHttp || newHttp == core.socksPort() || mixed == core.socksPort() ||
             mixed == oldHttp);
    const std::string file = core.writeFile(
        "moved.yaml", "port: " + std::to_string(newHttp) + "\nsocks-port: " + std::to_string(core.socksPort()) +
                          "\nmixed-port: " + std::to_string(mixed) + "\nexternal-controller: 127.0.0.1:" +
                          std::to_string(core.controllerPort()) + "\nsecret: \"" + core.secret() + "\"\n");
    auto reply = core.call("PUT", "/configs", json{{"path", file}}.dump());
    ASSERT_EQ(reply.status, 204) << reply.body << core.process().output();
    // Moving the HTTP port must close the old listener.
    EXPECT_FALSE(velmor::test::CanConnect(oldHttp));
    EXPECT_EQ(json::parse(core.call("GET", "/configs").body).at("mixed-port"), mixed);

    RawClient http(newHttp);
    ASSERT_TRUE(http.send(Get("http://" + webHost() + "/hello", webHost())));
    EXPECT_NE(http.readToEnd().find("hello from the target"), std::string::npos);
    RawClient mixedHttp(mixed);
    ASSERT_TRUE(mixedHttp.send(Get("http://" + webHost() + "/hello", webHost())));
    EXPECT_NE(mixedHttp.readToEnd().find("hello from the target"), std::string::npos);
    // The mixed port must answer both HTTP and SOCKS on the one listener.
    RawClient mixedSocks(mixed);
    ASSERT_EQ(mixedSocks.socksGreet(0), 0);
    EXPECT_EQ(mixedSocks.socksConnect("127.0.0.1", web.port(), false), 0);
}

TEST_F(StandInProxies, APortInUseLeavesThatListenerOffAndTheLoadGoesOn)
{
    // Keeps a port bound so the loaded file's HTTP port is taken.
    velmor::test::ListeningSocket taken;
    ASSERT_TRUE(taken.ok());
    // mode: global is a second change, and it must still be applied while the HTTP listener fails.
    const std::string file = core.writeFile(
        "taken.yaml", "port: " + std::to_string(taken.port()) + "\nsocks-port: " + std::to_string(core.socksPort()) +
                      "\nmode: global\nexternal-controller: 127.0.0.1:" + std::to_string(core.controllerPort()) +
                      "\nsecret: \"" + core.secret() + "\"\n");
    auto reply = core.call("PUT", "/configs", json{{"path", file}}.dump());
    ASSERT_EQ(reply.status, 204) << reply.body;
    EXPECT_NE(core.process().output().find("start HTTP proxy error: listen tcp"), std::string::npos)
        << core.process().output();

    auto configs = json::parse(core.call("GET", "/configs").body);
    EXPECT_EQ(configs.at("mode"), "global");
    // The API reports the listener that could not open as port 0.
    EXPECT_EQ(configs.at("port"), 0);
    // The start port was closed when this load moved the HTTP listener away.
    EXPECT_FALSE(velmor::test::CanConnect(core.httpPort()));
    RawClient socks(core.socksPort());
    EXPECT_EQ(socks.socksGreet(0), 0);

    // The start file's port is free again: loading it opens the listener.
    ASSERT_EQ(core.call("PUT", "/configs", json{{"path", core.startConfigPath()}}.dump()).status, 204);
    RawClient http(core.httpPort());
    ASSERT_TRUE(http.send(Get("http://" + webHost() + "/hello", webHost())));
    EXPECT_NE(http.readToEnd().find("hello from the target"), std::string::npos);
}

} // namespace
