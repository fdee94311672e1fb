#include "app/Tool.h"

#include <algorithm>

#include <gtest/gtest.h>

#include <unistd.h>

#include "Ports.h"
#include "TempDir.h"
#include "platform/NetTables.h"

using velmor::test::ListeningSocket;
using velmor::test::TempDir;
using velmor::test::WriteFile;

namespace {

#ifndef _WIN32 // tables in the format of Linux's /proc/net
// The search over hand-made tables in the format of Linux's /proc/net (on Windows the
// tables come from the IP helper, which the program cannot be pointed away from: the
// cases with real sockets below run there).

// A table in the system's format with one row per local port.
std::string Table(std::initializer_list<uint16_t> ports)
{
    std::string text = "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n";
    int slot = 0;
    for (uint16_t p : ports) {
        char row[160];
        std::snprintf(row, sizeof row, "%4d: 0100007F:%04X 00000000:0000 06 00000000:00000000 00:00000000 00000000     0        0 0\n",
            slot++, p);
        text += row;
    }
    return text;
}

// Points the search at hand-made tables for one case.
struct FakeTables {
    explicit FakeTables(std::initializer_list<uint16_t> tcp, std::initializer_list<uint16_t> udp = {},
        std::initializer_list<uint16_t> tcp6 = {})
    {
        WriteFile(dir.file("tcp"), Table(tcp));
        WriteFile(dir.file("udp"), Table(udp));
        WriteFile(dir.file("tcp6"), Table(tcp6));
        WriteFile(dir.file("udp6"), Table({}));
        platform::SetNetTableFolder(dir.path());
    }
    ~FakeTables() { platform::SetNetTableFolder("/proc/net"); }
    TempDir dir;
};

TEST(FreePortSearch, Ranges)
{
    struct Case {
        const char* what;
        std::initializer_list<uint16_t> tcp;
        std::initializer_list<uint16_t> udp;
        uint16_t start, end, expected;
    } cases[] = {
        {"first port free", {}, {}, 9300, 9500, 9300},
        {"skips used ports", {9300, 9301, 9302}, {}, 9300, 9500, 9303},
        {"every port used", {9300, 9301, 9302}, {}, 9300, 9303, 0},
        {"start equals end", {}, {}, 9300, 9300, 0},
        {"UDP only counts as free", {}, {9300}, 9300, 9500, 9300},
        {"wraps: 65535 used, end 0", {65535}, {}, 65535, 0, 0},
        {"wraps: 65535 free, end 0", {}, {}, 65535, 0, 65535},
        {"wraps past 65535 to 0", {65534, 65535}, {}, 65534, 5, 0},
        {"wraps past 65535 to 1", {65534, 65535, 0}, {}, 65534, 5, 1},
        {"rows of any state and duplicates", {9400, 9400, 9401}, {}, 9400, 9500, 9402},
    };
    for (const auto& c : cases) {
        FakeTables tables(c.tcp, c.udp);
        EXPECT_EQ(CTool::FindFreeTcpPort(c.start, c.end), c.expected) << c.what;
    }
}

TEST(FreePortSearch, FindFreePortAvoidsUdpToo)
{
    FakeTables tables({9300}, {9301});
    EXPECT_EQ(CTool::FindFreePort(9300, 9500), 9302);
    EXPECT_EQ(CTool::FindFreeTcpPort(9300, 9500), 9301);
}

TEST(FreePortSearch, IPv6RowsCount)
{
    FakeTables tables({}, {}, {9300});
    EXPECT_EQ(CTool::FindFreeTcpPort(9300, 9500), 9301);
}

TEST(FreePortSearch, AnUnreadableTableGivesNoPort)
{
    TempDir empty;
    platform::SetNetTableFolder(empty.path());
    EXPECT_EQ(CTool::FindFreeTcpPort(9300, 9500), 0);
    EXPECT_TRUE(CTool::GetTcpPorts().empty());
    platform::SetNetTableFolder("/proc/net");
}

#endif

// A UDP socket holds its port for the search that avoids UDP too, not for the TCP one.
TEST(FreePortSearch, ARealUdpSocketCountsOnlyWhereUdpDoes)
{
    velmor::test::BoundUdpSocket udp;
    ASSERT_TRUE(udp.ok());
    const uint16_t port = udp.port();
    const uint16_t next = static_cast<uint16_t>(port + 1);
    EXPECT_EQ(CTool::FindFreePort(port, next), 0);
    const auto udpPorts = CTool::GetUdpPorts();
    EXPECT_TRUE(std::binary_search(udpPorts.begin(), udpPorts.end(), port));
    const auto tcpPorts = CTool::GetTcpPorts();
    if (std::binary_search(tcpPorts.begin(), tcpPorts.end(), port))
        GTEST_SKIP() << "someone holds TCP port " << port << " as well";
    EXPECT_EQ(CTool::FindFreeTcpPort(port, next), port);
}

TEST(FreePortSearch, PortsReallyHeldBySocketsAreSkipped)
{
    // Hold a run of ports: a listener on 127.0.0.1, then one on the IPv6 wildcard.
    ListeningSocket first;
    ASSERT_TRUE(first.ok());
    uint16_t base = first.port();
    ListeningSocket second(static_cast<uint16_t>(base + 1), true);
    if (!second.ok())
        GTEST_SKIP() << "the next port was taken by someone else";
    uint16_t found = CTool::FindFreeTcpPort(base, static_cast<uint16_t>(base + 100));
    EXPECT_NE(found, base);
    EXPECT_NE(found, base + 1);
    EXPECT_NE(found, 0);
    auto ports = CTool::GetTcpPorts();
    EXPECT_TRUE(std::is_sorted(ports.begin(), ports.end()));
}

#ifndef _WIN32 // Wine's TCP table names no owner of a row
// Whose listener takes connections to 127.0.0.1 on a port: ours (on 127.0.0.1 or the IPv6
// wildcard), another process's, or nobody's. (Wine's TCP table names no owner.)
TEST(LoopbackListenerOwner, OnlyTheHoldersListenersCount)
{
    ListeningSocket v4;
    ASSERT_TRUE(v4.ok());
    const uint32_t self = static_cast<uint32_t>(getpid());
    EXPECT_TRUE(platform::ProcessOwnsLoopbackListener(self, v4.port()));
    EXPECT_FALSE(platform::ProcessOwnsLoopbackListener(static_cast<uint32_t>(getppid()), v4.port()));
    EXPECT_FALSE(platform::ProcessOwnsLoopbackListener(0, v4.port()));
    ListeningSocket v6(0, true);
    ASSERT_TRUE(v6.ok());
    EXPECT_TRUE(platform::ProcessOwnsLoopbackListener(self, v6.port()));
    EXPECT_FALSE(platform::ProcessOwnsLoopbackListener(self, velmor::test::PickFreePort()));
}
#endif

TEST(ToolSingleton, LivesBetweenCreationAndDeletion)
{
    EXPECT_EQ(CTool::getSingletonPtr(), nullptr);
    auto* tool = new CTool();
    EXPECT_EQ(CTool::getSingletonPtr(), tool);
    delete tool;
    EXPECT_EQ(CTool::getSingletonPtr(), nullptr);
}

} // namespace
