// The core's three ports, searched among ports really in use on this machine.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>

#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include "CoreConfigFixture.h"
#include "HeldPorts.h"
#include "Ports.h"
#include "Sockets.h"
#include "core/ClashConfig.h"
#include "platform/NetTables.h"

namespace velmor::test {
namespace {

using velmor::standin::CloseSocket;
using velmor::standin::OpenSocket;

// A port bound on 127.0.0.1 without listening: no other socket can take it, yet it has no
// row in the system's TCP table, so the search must see it as free. (Made after a
// ListeningSocket, which has started the sockets of Windows.)
class ReservedPort final {
public:
    explicit ReservedPort(uint16_t port)
    {
        fd_ = OpenSocket(AF_INET, SOCK_STREAM, 0, false);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            CloseSocket(fd_);
            fd_ = -1;
        }
    }
    ~ReservedPort()
    {
        if (fd_ >= 0)
            CloseSocket(fd_);
    }
    ReservedPort(const ReservedPort&) = delete;
    ReservedPort& operator=(const ReservedPort&) = delete;
    bool ok() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// Whether the system's TCP table has a row with this local port. Windows (and Wine) lets a
// port be bound while rows of ended connections on it remain (TIME_WAIT); Linux refuses
// the bind then.
bool InTcpTable(uint16_t port)
{
    std::vector<uint16_t> ports;
    return !platform::ReadTcpLocalPorts(ports) || std::find(ports.begin(), ports.end(), port) != ports.end();
}

// A listener on some port p and a reservation of p + 1: the range [p, p + 2) then has
// exactly one free port, p + 1, whatever else runs on the machine.
struct HeldPair {
    std::unique_ptr<ListeningSocket> listener;
    std::unique_ptr<ReservedPort> next;
    uint16_t port = 0;

    explicit HeldPair(bool ipv6Any)
    {
        for (int attempt = 0; attempt < 100; ++attempt) {
            auto l = std::make_unique<ListeningSocket>(0, ipv6Any);
            if (!l->ok() || l->port() >= 65000)
                continue;
            auto r = std::make_unique<ReservedPort>(static_cast<uint16_t>(l->port() + 1));
            if (!r->ok() || InTcpTable(static_cast<uint16_t>(l->port() + 1)))
                continue;
            port = l->port();
            listener = std::move(l);
            next = std::move(r);
            return;
        }
    }
};

enum class Listener { Http, Socks, Controller };

CorePortRanges Narrowed(Listener which, uint16_t first, uint16_t end)
{
    CorePortRanges r;
    switch (which) {
    case Listener::Http: r.httpFirst = first; r.httpEnd = end; break;
    case Listener::Socks: r.socksFirst = first; r.socksEnd = end; break;
    case Listener::Controller: r.controllerFirst = first; r.controllerEnd = end; break;
    }
    return r;
}

int32_t PortOf(CLashConfig& c, Listener which)
{
    switch (which) {
    case Listener::Http: return c.GetHttpPort();
    case Listener::Socks: return c.GetSocksPort();
    case Listener::Controller: return c.GetControllerPort();
    }
    return -1;
}

const char* KeyOf(Listener which)
{
    switch (which) {
    case Listener::Http: return "port";
    case Listener::Socks: return "socks-port";
    case Listener::Controller: return "external-controller";
    }
    return "";
}

struct PortCase {
    const char* name;
    Listener listener;
    bool ipv6Any;
};

std::ostream& operator<<(std::ostream& os, const PortCase& c) { return os << c.name; }

class CorePorts : public CoreConfigTest, public ::testing::WithParamInterface<PortCase> {};

TEST_P(CorePorts, SkipsAPortInUse)
{
    const PortCase& c = GetParam();
    HeldPair held(c.ipv6Any);
    ASSERT_NE(held.port, 0) << "could not hold two neighbouring ports";
    CLashConfig config(Narrowed(c.listener, held.port, static_cast<uint16_t>(held.port + 2)));
    ASSERT_TRUE(config.WriteBaseConfig());
    EXPECT_EQ(PortOf(config, c.listener), held.port + 1);
    const YAML::Node value = YAML::Load(ReadFile(ConfigFile("config_info.yaml")))[KeyOf(c.listener)];
    const std::string expected = std::to_string(held.port + 1);
    EXPECT_EQ(value.as<std::string>(), c.listener == Listener::Controller ? "127.0.0.1:" + expected : expected);
}

// No free port in a range: the system gives one on 127.0.0.1, outside the range and apart
// from the other two, and the file names it.
TEST_P(CorePorts, FullRangeTakesAPortTheSystemGives)
{
    const PortCase& c = GetParam();
    ListeningSocket held(0, c.ipv6Any);
    ASSERT_TRUE(held.ok());
    CLashConfig config(Narrowed(c.listener, held.port(), static_cast<uint16_t>(held.port() + 1)));
    ASSERT_TRUE(config.WriteBaseConfig());
    const int32_t port = PortOf(config, c.listener);
    EXPECT_NE(port, 0);
    EXPECT_NE(port, held.port());
    for (Listener other : {Listener::Http, Listener::Socks, Listener::Controller}) {
        if (other != c.listener) {
            EXPECT_NE(PortOf(config, other), port);
        }
    }
    const YAML::Node value = YAML::Load(ReadFile(ConfigFile("config_info.yaml")))[KeyOf(c.listener)];
    const std::string expected = std::to_string(port);
    EXPECT_EQ(value.as<std::string>(), c.listener == Listener::Controller ? "127.0.0.1:" + expected : expected);
    EXPECT_TRUE(ListeningSocket(static_cast<uint16_t>(port)).ok()) << "the port is free to listen on";
}

INSTANTIATE_TEST_SUITE_P(Listeners, CorePorts,
    ::testing::Values(PortCase{"Http", Listener::Http, false}, PortCase{"Socks", Listener::Socks, false},
        PortCase{"Controller", Listener::Controller, false}, PortCase{"HttpHeldOnIpv6Wildcard", Listener::Http, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CoreConfigTest, DefaultRanges)
{
    CLashConfig config;
    ASSERT_TRUE(config.WriteBaseConfig());
    EXPECT_GE(config.GetHttpPort(), 9300);
    EXPECT_LT(config.GetHttpPort(), 9500);
    EXPECT_GE(config.GetSocksPort(), 9600);
    EXPECT_LT(config.GetSocksPort(), 9800);
    EXPECT_GE(config.GetControllerPort(), 9900);
    EXPECT_LT(config.GetControllerPort(), 65535);
}

// A range another program holds whole (the case of another user on 9300 to 9500): the
// core's port comes from the system, and the earlier file gives way to the new one.
TEST_F(CoreConfigTest, ARangeHeldWholeByAnotherProgram)
{
    CLashConfig first;
    ASSERT_TRUE(first.WriteBaseConfig());
    const std::string before = ReadFile(ConfigFile("config_info.yaml"));
    std::unique_ptr<HeldPorts> other = HeldPorts::Neighbours(8);
    ASSERT_TRUE(other) << "could not hold 8 neighbouring ports";
    CorePortRanges ranges;
    ranges.httpFirst = other->first();
    ranges.httpEnd = other->end();
    CLashConfig second(ranges);
    ASSERT_TRUE(second.WriteBaseConfig());
    EXPECT_TRUE(second.GetHttpPort() < ranges.httpFirst || second.GetHttpPort() >= ranges.httpEnd)
        << second.GetHttpPort();
    EXPECT_NE(ReadFile(ConfigFile("config_info.yaml")), before);
    EXPECT_EQ(ConfigDirEntries(), std::vector<std::string>{"config_info.yaml"});
    EXPECT_EQ(other->received(), "");
}

} // namespace
} // namespace velmor::test
