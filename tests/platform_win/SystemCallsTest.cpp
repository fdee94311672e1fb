// The Windows side of the platform layer against the real system calls: errors, random
// bytes, the TCP and UDP tables, the proxy of the default connection (read back from the
// registry) and the credential store.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <wincred.h>
#include <wininet.h>

#include <gtest/gtest.h>

#include "ExpectedBypass.h"
#include "SavedConnectionProxy.h"
#include "WinSupport.h"
#include "platform/Debugger.h"
#include "platform/DesktopProxy.h"
#include "platform/NetTables.h"
#include "platform/Random.h"
#include "platform/SecretStore.h"
#include "platform/WinError.h"
#include "platform/WinText.h"

namespace {

// ---------------------------------------------------------------------------------------
// Errors

TEST(WinErrors, TheLastErrorIsTheSystemsOwnAndWrapsAsHresult)
{
    wintest::TempFolder folder;
    std::wstring missingParent = folder.path() + L"\\no\\such";
    ASSERT_FALSE(CreateDirectoryW(missingParent.c_str(), nullptr));
    EXPECT_EQ(platform::LastWinError(), winerr::kPathNotFound);
    EXPECT_EQ(static_cast<uint32_t>(HresultFromWin32(platform::LastWinError())), 0x80070003u);

    ASSERT_FALSE(CreateDirectoryW(folder.path().c_str(), nullptr));
    EXPECT_EQ(platform::LastWinError(), winerr::kAlreadyExists);
    EXPECT_EQ(static_cast<uint32_t>(HresultFromWin32(platform::LastWinError())), 0x800700B7u);

    SetLastError(ERROR_ACCESS_DENIED);
    EXPECT_EQ(HresultFromWin32(platform::LastWinError()), kE_ACCESSDENIED);
}

TEST(WinErrors, DebuggerOutputStaysSilentWithoutADebugger)
{
    ASSERT_FALSE(platform::IsDebuggerAttached());
    platform::DebugOutput("a report nobody reads\n"); // must neither block nor fail
}

// ---------------------------------------------------------------------------------------
// Random bytes

TEST(RandomBytes, TwoDrawsDifferAndFillTheWholeBuffer)
{
    std::vector<unsigned char> a(4096, 0), b(4096, 0);
    ASSERT_TRUE(platform::FillRandomBytes(a.data(), a.size()));
    ASSERT_TRUE(platform::FillRandomBytes(b.data(), b.size()));
    EXPECT_NE(a, b);
    // 4096 random bytes without one in the last 64 that is not zero would be a failed fill.
    EXPECT_TRUE(std::any_of(a.end() - 64, a.end(), [](unsigned char c) { return c != 0; }));
    EXPECT_TRUE(platform::FillRandomBytes(a.data(), 0));
}

// ---------------------------------------------------------------------------------------
// TCP and UDP tables

class WinSock : public ::testing::Test {
protected:
    void SetUp() override
    {
        WSADATA data{};
        ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    }
    void TearDown() override
    {
        for (SOCKET s : sockets_)
            closesocket(s);
        WSACleanup();
    }

    // Binds a socket of the family and type to the loopback address on a port the system
    // picks; listens when it is TCP. The port, 0 on failure.
    uint16_t Bind(int family, int type)
    {
        SOCKET s = socket(family, type, 0);
        if (s == INVALID_SOCKET)
            return 0;
        sockets_.push_back(s);
        sockaddr_storage address{};
        int length = 0;
        if (family == AF_INET) {
            auto* in = reinterpret_cast<sockaddr_in*>(&address);
            in->sin_family = AF_INET;
            in->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            length = sizeof(sockaddr_in);
        } else {
            auto* in6 = reinterpret_cast<sockaddr_in6*>(&address);
            in6->sin6_family = AF_INET6;
            in6->sin6_addr = in6addr_loopback;
            length = sizeof(sockaddr_in6);
        }
        if (bind(s, reinterpret_cast<sockaddr*>(&address), length) != 0)
            return 0;
        if (type == SOCK_STREAM && listen(s, 4) != 0)
            return 0;
        int size = sizeof address;
        if (getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            return 0;
        return ntohs(family == AF_INET ? reinterpret_cast<sockaddr_in*>(&address)->sin_port
                                       : reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
    }

    static bool Contains(const std::vector<uint16_t>& ports, uint16_t port)
    {
        return std::find(ports.begin(), ports.end(), port) != ports.end();
    }

private:
    std::vector<SOCKET> sockets_;
};

TEST_F(WinSock, TheTcpTableSeesListenersOfBothFamiliesAndNotUdpSockets)
{
    uint16_t tcp4 = Bind(AF_INET, SOCK_STREAM);
    uint16_t udp4 = Bind(AF_INET, SOCK_DGRAM);
    ASSERT_NE(tcp4, 0);
    ASSERT_NE(udp4, 0);
    uint16_t tcp6 = Bind(AF_INET6, SOCK_STREAM);

    std::vector<uint16_t> tcp, udp;
    ASSERT_TRUE(platform::ReadTcpLocalPorts(tcp));
    ASSERT_TRUE(platform::ReadUdpLocalPorts(udp));
    EXPECT_TRUE(Contains(tcp, tcp4));
    EXPECT_TRUE(Contains(udp, udp4));
    if (tcp6 != 0) {
        EXPECT_TRUE(Contains(tcp, tcp6)) << "IPv6 listener on port " << tcp6;
    }
}

TEST_F(WinSock, AClosedListenerLeavesTheTable)
{
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_NE(s, INVALID_SOCKET);
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&in), sizeof in), 0);
    ASSERT_EQ(listen(s, 1), 0);
    int size = sizeof in;
    ASSERT_EQ(getsockname(s, reinterpret_cast<sockaddr*>(&in), &size), 0);
    const uint16_t port = ntohs(in.sin_port);
    std::vector<uint16_t> before, after;
    ASSERT_TRUE(platform::ReadTcpLocalPorts(before));
    closesocket(s);
    ASSERT_TRUE(platform::ReadTcpLocalPorts(after));
    EXPECT_TRUE(Contains(before, port));
    EXPECT_FALSE(Contains(after, port));
}

// The port the core gets when its range is full (or the table cannot be read) comes also in
// a process that never started Winsock, as the tests of the core's configuration are.
TEST(LoopbackPort, ComesWithoutWinsockStartedByTheCaller)
{
    // Nothing of this process holds Winsock: a socket of its own cannot be had.
    ASSERT_EQ(socket(AF_INET, SOCK_STREAM, 0), INVALID_SOCKET);
    ASSERT_EQ(WSAGetLastError(), WSANOTINITIALISED);
    EXPECT_NE(platform::LoopbackPortFromSystem(), 0);
    // Nor does it afterwards.
    EXPECT_EQ(socket(AF_INET, SOCK_STREAM, 0), INVALID_SOCKET);
}

// ---------------------------------------------------------------------------------------
// The proxy of the default connection

using wintest::kInternetSettings;

// The program's direct hosts in the portable form, as the system-proxy module passes them,
// and the same list as WinINet keeps it.
const std::vector<std::string> kIgnoreHosts = velmor::test::ExpectedIgnoreHosts();
const std::wstring kBypassList = platform::WideFromUtf8(velmor::test::ExpectedBypassList());

// Each case starts from direct mode and puts back the user's own setting afterwards.
class DefaultConnectionProxy : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(saved_.Take());
        ASSERT_TRUE(platform::SetDesktopDirect({}));
    }
    void TearDown() override { saved_.Restore(); }

    static std::wstring Stored(const wchar_t* name)
    {
        std::wstring value;
        return wintest::ReadUserValue(kInternetSettings, name, value) ? value : L"<missing>";
    }

private:
    wintest::SavedConnectionProxy saved_;
};

TEST_F(DefaultConnectionProxy, AManualProxyIsStoredAndReadBack)
{
    ASSERT_TRUE(platform::SetDesktopManualProxy("127.0.0.1", 9301, kIgnoreHosts));

    EXPECT_EQ(Stored(L"ProxyEnable"), L"1");
    EXPECT_EQ(Stored(L"ProxyServer"), L"127.0.0.1:9301");
    // Wine keeps no bypass list (a Windows-only check, see the README).
    if (!wintest::RunningUnderWine()) {
        EXPECT_EQ(Stored(L"ProxyOverride"), kBypassList);
    }

    platform::DesktopProxySetting read;
    ASSERT_TRUE(platform::ReadDesktopProxy(read));
    EXPECT_EQ(read.mode, "manual");
    EXPECT_EQ(read.httpHost, "127.0.0.1");
    EXPECT_EQ(read.httpPort, 9301);
    EXPECT_EQ(read.httpsHost, "127.0.0.1");
    EXPECT_EQ(read.httpsPort, 9301);
    if (!wintest::RunningUnderWine()) {
        EXPECT_EQ(read.ignoreHosts, kIgnoreHosts);
    }
}

TEST_F(DefaultConnectionProxy, ClearingOurProxyLeavesServerAndBypassStored)
{
    ASSERT_TRUE(platform::SetDesktopManualProxy("127.0.0.1", 9302, kIgnoreHosts));
    bool cleared = true;
    // Another port on our host is not ours.
    ASSERT_TRUE(platform::ClearDesktopProxyIfServer("127.0.0.1", 3128, cleared));
    EXPECT_FALSE(cleared);
    ASSERT_TRUE(platform::ClearDesktopProxyIfServer("127.0.0.1", 9302, cleared));
    EXPECT_TRUE(cleared);

    EXPECT_EQ(Stored(L"ProxyEnable"), L"0");
    EXPECT_EQ(Stored(L"ProxyServer"), L"127.0.0.1:9302");
    platform::DesktopProxySetting read;
    ASSERT_TRUE(platform::ReadDesktopProxy(read));
    EXPECT_EQ(read.mode, "none");
    EXPECT_EQ(read.httpHost, "127.0.0.1");
    EXPECT_EQ(read.httpPort, 9302);

    // A second clear finds nothing of ours.
    ASSERT_TRUE(platform::ClearDesktopProxyIfServer("127.0.0.1", 9302, cleared));
    EXPECT_FALSE(cleared);
}

TEST_F(DefaultConnectionProxy, AProxyOfSomeoneElseIsNotCleared)
{
    ASSERT_TRUE(platform::SetDesktopManualProxy("proxy.example", 3128, {"intranet"}));
    bool cleared = true;
    ASSERT_TRUE(platform::ClearDesktopProxyIfServer("127.0.0.1", 3128, cleared));
    EXPECT_FALSE(cleared);
    EXPECT_EQ(Stored(L"ProxyEnable"), L"1");
    EXPECT_EQ(Stored(L"ProxyServer"), L"proxy.example:3128");
    platform::DesktopProxySetting read;
    ASSERT_TRUE(platform::ReadDesktopProxy(read));
    EXPECT_EQ(read.mode, "manual");
    EXPECT_EQ(read.httpHost, "proxy.example");
}

TEST_F(DefaultConnectionProxy, DirectWithoutAServerKeepsTheStoredServer)
{
    ASSERT_TRUE(platform::SetDesktopManualProxy("127.0.0.1", 9303, kIgnoreHosts));
    ASSERT_TRUE(platform::SetDesktopDirect(kIgnoreHosts));
    EXPECT_EQ(Stored(L"ProxyEnable"), L"0");
    EXPECT_EQ(Stored(L"ProxyServer"), L"127.0.0.1:9303");
    platform::DesktopProxySetting read;
    ASSERT_TRUE(platform::ReadDesktopProxy(read));
    EXPECT_EQ(read.mode, "none");
}

TEST_F(DefaultConnectionProxy, PerProtocolServersAndBadInputs)
{
    // A setting written by hand, one server per protocol.
    std::wstring server = L"http=10.0.0.1:8080;https=10.0.0.2:8443";
    INTERNET_PER_CONN_OPTIONW options[2]{};
    options[0].dwOption = INTERNET_PER_CONN_PROXY_SERVER;
    options[0].Value.pszValue = server.data();
    options[1].dwOption = INTERNET_PER_CONN_FLAGS;
    options[1].Value.dwValue = PROXY_TYPE_DIRECT | PROXY_TYPE_PROXY;
    INTERNET_PER_CONN_OPTION_LISTW list{sizeof list, nullptr, 2, 0, options};
    ASSERT_TRUE(InternetSetOptionW(nullptr, INTERNET_OPTION_PER_CONNECTION_OPTION, &list, sizeof list));
    platform::DesktopProxySetting read;
    ASSERT_TRUE(platform::ReadDesktopProxy(read));
    EXPECT_EQ(read.mode, "manual");
    EXPECT_EQ(read.httpHost, "10.0.0.1");
    EXPECT_EQ(read.httpPort, 8080);
    // Wine answers the query with the HTTP server alone (a Windows-only check).
    if (!wintest::RunningUnderWine()) {
        EXPECT_EQ(read.httpsHost, "10.0.0.2");
        EXPECT_EQ(read.httpsPort, 8443);
    }

    EXPECT_FALSE(platform::SetDesktopManualProxy("", 9300, {}));
    EXPECT_FALSE(platform::SetDesktopManualProxy("127.0.0.1", 0, {}));
    EXPECT_FALSE(platform::SetDesktopManualProxy("127.0.0.1", 70000, {}));
    EXPECT_EQ(Stored(L"ProxyServer"), server);
}

// ---------------------------------------------------------------------------------------
// The credential store

class CredentialStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        store = platform::OpenDesktopSecretStore();
        ASSERT_TRUE(store);
        account = "velmor-test-" + std::to_string(GetCurrentProcessId()) + "@b.c";
    }
    void TearDown() override
    {
        if (store)
            store->Store(account, "");
    }

    std::unique_ptr<platform::ISecretStore> store;
    std::string account;
};

TEST_F(CredentialStore, StoresReplacesAndRemovesAGenericCredential)
{
    EXPECT_EQ(store->Lookup(account), std::nullopt);
    ASSERT_TRUE(store->Store(account, "s3cret & more \"quoted\""));
    EXPECT_EQ(store->Lookup(account), "s3cret & more \"quoted\"");
    EXPECT_EQ(store->Lookup(account + ".other"), std::nullopt);

    // What the system holds: a generic credential of the user, named after the account.
    std::wstring target = L"com.orvanta.velmor:" + platform::WideFromUtf8(account);
    PCREDENTIALW credential = nullptr;
    ASSERT_TRUE(CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &credential));
    EXPECT_EQ(credential->Type, static_cast<DWORD>(CRED_TYPE_GENERIC));
    EXPECT_EQ(std::wstring(credential->UserName), platform::WideFromUtf8(account));
    EXPECT_EQ(credential->CredentialBlobSize, 22u);
    CredFree(credential);

    ASSERT_TRUE(store->Store(account, "second"));
    EXPECT_EQ(store->Lookup(account), "second");
    ASSERT_TRUE(store->Store(account, ""));
    EXPECT_EQ(store->Lookup(account), std::nullopt);
    EXPECT_FALSE(CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &credential));
    EXPECT_TRUE(store->Store(account, "")); // removing what is not there is no failure
}

TEST_F(CredentialStore, KeepsTextOutsideAsciiAndIsSharedBetweenOpens)
{
    const std::string secret = "пароль 密码 \xF0\x9F\x94\x91";
    ASSERT_TRUE(store->Store(account, secret));
    auto another = platform::OpenDesktopSecretStore();
    ASSERT_TRUE(another);
    EXPECT_EQ(another->Lookup(account), secret);
    const std::string wideAccount = "用户-" + account;
    ASSERT_TRUE(store->Store(wideAccount, "x"));
    EXPECT_EQ(another->Lookup(wideAccount), "x");
    store->Store(wideAccount, "");
}

} // namespace
