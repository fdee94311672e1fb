// The desktop proxy setting through the system's real store, checked from this process and
// past the program's code: on Linux GSettings (keyfile back end in a temporary folder) read
// with the `gsettings` program, on Windows WinINet's default connection read back from the
// registry (the user's own setting is put back after the run).
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "ExpectedBypass.h"
#include "StoredProxy.h"
#include "TempDir.h"
#include "app/App.h"
#include "app/Util.h"
#include "core/ClashConfig.h"
#include "core/SystemProxy.h"
#include "platform/DesktopProxy.h"
#include "platform/TextCodec.h"


namespace velmor::test {
namespace {


// The program's state with a data directory of its own, where the record of what the
// program set is kept.
class SystemProxy : public ::testing::Test {
protected:
    SystemProxy()
    {
        MakeFolders(dir_.file("Data/Config"));
        app_.CreateMembers();
        app_.InitDirectories(dir_.path());
    }
    // Every case starts from direct mode, whatever an earlier case in this process left.
    void SetUp() override { ASSERT_TRUE(SetSystemProxy(std::nullopt)); }
    std::string Record() const { return dir_.file("Data/system_proxy.txt"); }
    // The direct hosts as queried, where the store keeps them.
    static std::u16string QueriedBypass()
    {
        return StoreKeepsIgnoreHosts() ? platform::Utf8ToUtf16Lossy(ExpectedIgnoreHosts(";")) : u"";
    }

    TempDir dir_;
    CApp app_;
};

TEST_F(SystemProxy, SetPointsHttpAndHttpsAtTheServer)
{
    ASSERT_TRUE(SetSystemProxy(u"127.0.0.1:9301"));

    const StoredProxy stored = ReadStoredProxy();
    EXPECT_EQ(stored.mode, kStoredManual);
    EXPECT_EQ(stored.httpServer, "127.0.0.1:9301");
    EXPECT_EQ(stored.httpsServer, "127.0.0.1:9301");
    if (StoreKeepsIgnoreHosts()) {
        EXPECT_EQ(stored.ignoreHosts, StoredIgnoreHosts());
    }
    EXPECT_TRUE(WrittenToTheTestsStore());

    EXPECT_TRUE(QuerySystemProxy());
    SystemProxyQuery q;
    ASSERT_TRUE(QuerySystemProxy(q));
    EXPECT_TRUE(q.proxy);
    EXPECT_EQ(q.server, u"127.0.0.1:9301");
    EXPECT_EQ(q.bypass, QueriedBypass());
    EXPECT_FALSE(q.autoDetect);
    EXPECT_FALSE(q.autoConfig);
    EXPECT_EQ(q.autoConfigUrl, u"");
}

TEST_F(SystemProxy, ClearTurnsOurProxyOffAndKeepsItsValues)
{
    ASSERT_TRUE(SetSystemProxy(u"127.0.0.1:9302"));
    ASSERT_TRUE(ClearSystemProxy());

    const StoredProxy stored = ReadStoredProxy();
    EXPECT_EQ(stored.mode, kStoredNone);
    EXPECT_EQ(stored.httpServer, "127.0.0.1:9302");
    if (StoreKeepsIgnoreHosts()) {
        EXPECT_EQ(stored.ignoreHosts, StoredIgnoreHosts());
    }

    EXPECT_FALSE(QuerySystemProxy());
    SystemProxyQuery q;
    ASSERT_TRUE(QuerySystemProxy(q));
    EXPECT_FALSE(q.proxy);
    EXPECT_EQ(q.server, u"");
    EXPECT_EQ(q.bypass, QueriedBypass());

    EXPECT_TRUE(ClearSystemProxy()) << "clearing twice is no failure";
    EXPECT_EQ(ReadStoredProxy().mode, kStoredNone);
}

// What the program set is on record until it is cleared; a proxy the user set (by another
// program, so without a record of ours), also one on 127.0.0.1, is not ours to switch off.
TEST_F(SystemProxy, ClearTurnsOffOnlyWhatIsOnRecord)
{
    const std::vector<std::string> direct = BypassListToIgnoreHosts(ProxyBypassList);
    struct Case {
        const char* name;
        const char16_t* ours;   // set by the program first (nullptr: nothing)
        const char* userHost;   // then set by the user (nullptr: nothing)
        int32_t userPort;
        bool manualAfterClear;
    };
    const Case cases[] = {
        {"OursIsCleared", u"127.0.0.1:9306", nullptr, 0, false},
        {"UsersOwnLocalProxyStays", nullptr, "127.0.0.1", 3128, true},
        {"UsersOtherProxyStays", nullptr, "10.1.2.3", 3128, true},
        {"ChangedByTheUserAfterUsStays", u"127.0.0.1:9307", "127.0.0.1", 3128, true},
        {"SameHostOtherPortStays", u"127.0.0.1:9308", "127.0.0.1", 9309, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(SetSystemProxy(std::nullopt));
        if (c.ours) {
            ASSERT_TRUE(SetSystemProxy(c.ours));
            EXPECT_EQ(ReadFile(Record()), WideToUtf8(c.ours) + "\n");
        }
        if (c.userHost) {
            ASSERT_TRUE(platform::SetDesktopManualProxy(c.userHost, c.userPort, direct));
        }
        EXPECT_TRUE(ClearSystemProxy());
        EXPECT_EQ(ReadStoredProxy().mode, c.manualAfterClear ? kStoredManual : kStoredNone);
        EXPECT_FALSE(std::filesystem::exists(Record())) << "no setting of ours is left";
    }
}

TEST_F(SystemProxy, SetWithoutServerGoesDirect)
{
    ASSERT_TRUE(SetSystemProxy(u"127.0.0.1:9303"));
    ASSERT_TRUE(SetSystemProxy(std::nullopt));
    const StoredProxy stored = ReadStoredProxy();
    EXPECT_EQ(stored.mode, kStoredNone);
    EXPECT_EQ(stored.httpServer, "127.0.0.1:9303");
    if (StoreKeepsIgnoreHosts()) {
        EXPECT_EQ(stored.ignoreHosts, StoredIgnoreHosts());
    }
    EXPECT_FALSE(QuerySystemProxy());
}

// A server text that is not host:port changes nothing.
TEST_F(SystemProxy, MalformedServerIsRefused)
{
    ASSERT_TRUE(SetSystemProxy(u"127.0.0.1:9304"));
    for (const char16_t* server : {u"", u"127.0.0.1", u"127.0.0.1:", u"127.0.0.1:0", u"127.0.0.1:65536",
             u":8080", u"127.0.0.1:80x", u"127.0.0.1:-1"}) {
        EXPECT_FALSE(SetSystemProxy(server)) << WideToUtf8(server);
    }
    const StoredProxy stored = ReadStoredProxy();
    EXPECT_EQ(stored.mode, kStoredManual);
    EXPECT_EQ(stored.httpServer, "127.0.0.1:9304");
}

TEST_F(SystemProxy, Ipv6ServerInBrackets)
{
    ASSERT_TRUE(SetSystemProxy(u"[::1]:9305"));
    EXPECT_EQ(ReadStoredProxy().httpServer, "[::1]:9305");
}

// The configuration object points the desktop at its own HTTP listener, in system-proxy
// mode only.
class ApplySystemProxy : public SystemProxy {};

// Without a core holding the HTTP listener the desktop is not pointed at the port (whose
// listener, if any, is someone else's).
TEST_F(ApplySystemProxy, WithoutTheCoresListenerTheDesktopIsNotPointed)
{
    CLashConfig config;
    ASSERT_TRUE(config.WriteBaseConfig());
    EXPECT_FALSE(config.ApplySystemProxy());
    EXPECT_EQ(ReadStoredProxy().mode, kStoredNone);
    EXPECT_FALSE(std::filesystem::exists(Record()));
}

TEST_F(ApplySystemProxy, TunModeLeavesTheSettingAlone)
{
    ASSERT_TRUE(SetSystemProxy(u"10.1.2.3:3128"));
    app_.SetProxyMode(1);
    CLashConfig config;
    ASSERT_TRUE(config.WriteBaseConfig());
    EXPECT_TRUE(config.ApplySystemProxy());
    EXPECT_EQ(ReadStoredProxy().httpServer, "10.1.2.3:3128");
}

#ifndef _WIN32 // a desktop without the proxy's schema: WinINet's setting is always there

// Without the proxy schema every operation refuses and nothing is written. The schema
// search path is fixed when GIO starts, so this runs in a child process of its own.
TEST(SystemProxyWithoutSchema, EveryOperationRefuses)
{
    TempDir noSchemas;
    TempDir home;
    ChildProcess probe({BinPath("system_proxy_probe")},
        ChildProcess::Options{{}, {{"XDG_DATA_DIRS", noSchemas.path()}, {"XDG_CONFIG_HOME", home.path()},
                                      {"GSETTINGS_BACKEND", "keyfile"}},
            {"GSETTINGS_SCHEMA_DIR"}});
    ASSERT_EQ(probe.exitCode(), 0) << probe.output();
    EXPECT_NE(probe.output().find("available=0 query=0 query_out=0 set=0 direct=0 clear=0"), std::string::npos)
        << probe.output();
    EXPECT_FALSE(std::filesystem::exists(home.path() + "/glib-2.0")) << "something was written";
}

// The same probe with the installed schemas: the refusals above come from the missing
// schema, not from the probe.
TEST(SystemProxyWithoutSchema, ProbeWorksWithTheSchema)
{
    TempDir home;
    ChildProcess probe({BinPath("system_proxy_probe")},
        ChildProcess::Options{
            {}, {{"XDG_CONFIG_HOME", home.path()}, {"GSETTINGS_BACKEND", "keyfile"}}, {"GSETTINGS_SCHEMA_DIR", "XDG_DATA_DIRS"}});
    ASSERT_EQ(probe.exitCode(), 0) << probe.output();
    EXPECT_NE(probe.output().find("available=1 query=0 query_out=1 set=1 direct=1 clear=1"), std::string::npos)
        << probe.output();
    EXPECT_TRUE(std::filesystem::exists(home.path() + "/glib-2.0/settings/keyfile"));
}
#endif

struct BypassCase {
    const char* name;
    std::u16string bypass;
    std::vector<std::string> hosts;
};

std::ostream& operator<<(std::ostream& os, const BypassCase& c) { return os << c.name; }

class BypassTranslation : public ::testing::TestWithParam<BypassCase> {};

TEST_P(BypassTranslation, ToIgnoreHosts)
{
    EXPECT_EQ(BypassListToIgnoreHosts(GetParam().bypass), GetParam().hosts);
}

INSTANTIATE_TEST_SUITE_P(Table, BypassTranslation,
    ::testing::Values(BypassCase{"OneOctet", u"127.*", {"127.0.0.0/8"}},
        BypassCase{"TwoOctets", u"172.16.*", {"172.16.0.0/16"}},
        BypassCase{"ThreeOctets", u"192.168.1.*", {"192.168.1.0/24"}},
        BypassCase{"HostName", u"localhost", {"localhost"}},
        BypassCase{"DomainWildcardStays", u"*.local", {"*.local"}},
        BypassCase{"NotAnOctet", u"300.*;1a.*;.*;1..*", {"300.*", "1a.*", ".*", "1..*"}},
        BypassCase{"FourOctetsAndStar", u"1.2.3.4.*", {"1.2.3.4.*"}},
        BypassCase{"EmptyEntriesDropped", u";localhost;;10.*;", {"localhost", "10.0.0.0/8"}},
        BypassCase{"Empty", u"", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BypassTranslation, TheProgramsList)
{
    EXPECT_EQ(BypassListToIgnoreHosts(ProxyBypassList), ExpectedIgnoreHosts());
    EXPECT_EQ(platform::Utf16ToUtf8Lossy(ProxyBypassList), ExpectedBypassList());
}

// Whether an IPv4 address lies in a range "a.b.c.d/n" of the desktop's list.
bool InRange(const std::string& range, uint32_t address)
{
    unsigned a = 0, b = 0, c = 0, d = 0, bits = 0;
    if (std::sscanf(range.c_str(), "%u.%u.%u.%u/%u", &a, &b, &c, &d, &bits) != 5 || bits > 32)
        return false;
    const uint32_t base = (a << 24) | (b << 16) | (c << 8) | d;
    const uint32_t mask = bits == 0 ? 0 : ~uint32_t{0} << (32 - bits);
    return (address & mask) == (base & mask);
}

// Traffic to the addresses of this machine and the private ranges goes direct; traffic to
// public addresses, those next to the private ranges included, goes through the proxy.
TEST(BypassTranslation, OnlyLoopbackAndPrivateRangesGoDirect)
{
    struct Address {
        const char* text;
        bool direct;
    };
    const Address table[] = {{"127.0.0.1", true}, {"10.255.1.2", true}, {"172.16.0.1", true},
        {"172.31.255.254", true}, {"192.168.1.1", true}, {"172.15.255.255", false}, {"172.32.0.1", false},
        {"172.33.4.5", false}, {"11.0.0.1", false}, {"192.169.0.1", false}, {"8.8.8.8", false}};
    const std::vector<std::string> hosts = BypassListToIgnoreHosts(ProxyBypassList);
    for (const Address& row : table) {
        unsigned a = 0, b = 0, c = 0, d = 0;
        ASSERT_EQ(std::sscanf(row.text, "%u.%u.%u.%u", &a, &b, &c, &d), 4);
        const uint32_t address = (a << 24) | (b << 16) | (c << 8) | d;
        bool direct = false;
        for (const std::string& host : hosts)
            direct = direct || InRange(host, address);
        EXPECT_EQ(direct, row.direct) << row.text;
    }
}

} // namespace
} // namespace velmor::test
