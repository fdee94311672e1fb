#include "StoredProxy.h"

#include <gtest/gtest.h>

#include "ExpectedBypass.h"
#include "SavedConnectionProxy.h"
#include "WinSupport.h"
#include "platform/WinText.h"

namespace velmor::test {

namespace {

std::string Stored(const wchar_t* name)
{
    std::wstring value;
    if (!wintest::ReadUserValue(wintest::kInternetSettings, name, value))
        return "<missing>";
    return platform::Utf8FromWide(value);
}

// "http=h:p;https=h:p" → the server of one protocol; a server without "=" is every protocol's.
std::string ServerFor(const std::string& server, const std::string& scheme)
{
    if (server.find('=') == std::string::npos)
        return server;
    const std::string key = scheme + "=";
    size_t start = server.find(key);
    if (start == std::string::npos)
        return "";
    start += key.size();
    return server.substr(start, server.find(';', start) - start);
}

// The user's own setting of the default connection, taken before the first case and put
// back after the last.
class SavedSetting final : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_TRUE(saved_.Take()); }
    void TearDown() override { saved_.Restore(); }

private:
    wintest::SavedConnectionProxy saved_;
};

[[maybe_unused]] ::testing::Environment* const kSaved = ::testing::AddGlobalTestEnvironment(new SavedSetting);

} // namespace

const char kStoredManual[] = "1";
const char kStoredNone[] = "0";
std::string StoredIgnoreHosts()
{
    return ExpectedBypassList();
}

StoredProxy ReadStoredProxy()
{
    StoredProxy stored;
    stored.mode = Stored(L"ProxyEnable");
    const std::string server = Stored(L"ProxyServer");
    stored.httpServer = ServerFor(server, "http");
    stored.httpsServer = ServerFor(server, "https");
    stored.ignoreHosts = Stored(L"ProxyOverride");
    return stored;
}

bool WrittenToTheTestsStore()
{
    return true;
}

bool StoreKeepsIgnoreHosts()
{
    // Wine drops INTERNET_PER_CONN_PROXY_BYPASS: no ProxyOverride is stored or read back.
    return !wintest::RunningUnderWine();
}

} // namespace velmor::test
