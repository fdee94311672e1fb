#include "core/SystemProxy.h"

#include <charconv>
#include <mutex>

#include "app/App.h"
#include "app/Util.h"
#include "app/WrittenFiles.h"
#include "core/ClashConfig.h"
#include "core/ProcessManager.h"
#include "platform/AtomicFile.h"
#include "platform/DesktopProxy.h"
#include "platform/File.h"
#include "platform/NetTables.h"
#include "platform/ProxyServer.h"
#include "platform/TextCodec.h"

namespace {

constexpr char kOurHost[] = "127.0.0.1";
constexpr size_t kMaxQueryText = 1023;
// The record's path, remembered from the last time the application state was there: the
// teardown clears the proxy after the state has gone.
std::mutex g_recordLock;
std::string g_recordPath;

std::string RecordPath()
{
    std::lock_guard lock(g_recordLock);
    // In the data directory: the "host:port" this program last pointed the desktop at,
    // kept until the desktop no longer points there.
    if (CApp* app = CApp::getSingletonPtr(); app && !app->GetDataDir().empty())
        g_recordPath = WideToUtf8(app->GetDataDir()) + "/" + WideToUtf8(written_files::kSystemProxyRecord);
    return g_recordPath;
}

std::string ReadRecord(const std::string& path)
{
    std::string text;
    platform::ReadWholeFile(path, text);
    return text.substr(0, text.find('\n'));
}

void RemoveRecord(const std::string& path)
{
    platform::RemoveFile(path);
}

// "a.*" → 8 bits fixed, "a.b.*" → 16, "a.b.c.*" → 24; empty when entry is no such pattern.
std::string WildcardToRange(const std::string& entry)
{
    if (entry.size() < 3 || entry.compare(entry.size() - 2, 2, ".*") != 0)
        return {};
    std::string prefix = entry.substr(0, entry.size() - 2);
    int octets = 0;
    size_t start = 0;
    for (;;) {
        size_t dot = prefix.find('.', start);
        std::string part = prefix.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        unsigned value = 256;
        auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
        if (part.empty() || part.size() > 3 || ec != std::errc() || end != part.data() + part.size() || value > 255)
            return {};
        ++octets;
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
    if (octets > 3)
        return {};
    std::string range = prefix;
    for (int i = octets; i < 4; ++i)
        range += ".0";
    return range + "/" + std::to_string(8 * octets);
}

std::u16string QueryText(const std::string& text)
{
    std::u16string wide = platform::Utf8ToUtf16Lossy(text);
    if (wide.size() > kMaxQueryText)
        wide.resize(kMaxQueryText);
    return wide;
}

} // namespace

std::vector<std::string> BypassListToIgnoreHosts(std::u16string_view bypass)
{
    std::vector<std::string> hosts;
    const std::string text = platform::Utf16ToUtf8Lossy(bypass);
    size_t start = 0;
    while (start <= text.size()) {
        size_t semicolon = text.find(';', start);
        std::string entry = text.substr(start, semicolon == std::string::npos ? std::string::npos : semicolon - start);
        if (!entry.empty()) {
            std::string range = WildcardToRange(entry);
            hosts.push_back(range.empty() ? entry : range);
        }
        if (semicolon == std::string::npos)
            break;
        start = semicolon + 1;
    }
    return hosts;
}

bool SetSystemProxy(std::optional<std::u16string_view> server)
{
    const std::vector<std::string> ignoreHosts = BypassListToIgnoreHosts(ProxyBypassList);
    if (!server)
        return platform::SetDesktopDirect(ignoreHosts);
    std::string host;
    int32_t port = 0;
    if (!platform::SplitProxyServer(platform::Utf16ToUtf8Lossy(*server), host, port))
        return false;
    // What we are about to set is on record before the desktop sees it, so a run that ends
    // anywhere after this point can be cleaned up after, and only ours is ever cleared.
    const std::string record = RecordPath();
    if (record.empty() || platform::ReplaceFileAtomically(record, host + ":" + std::to_string(port) + "\n") != 0)
        return false;
    if (platform::SetDesktopManualProxy(host, port, ignoreHosts))
        return true;
    // Refused as a whole, or cut short before the mode (written last) turned manual: no
    // setting of ours is in force.
    RemoveRecord(record);
    return false;
}

bool ClearSystemProxy()
{
    const std::string record = RecordPath();
    std::string host;
    int32_t port = 0;
    if (record.empty() || !platform::SplitProxyServer(ReadRecord(record), host, port)) {
        if (!record.empty())
            RemoveRecord(record); // nothing (readable) of ours to clear
        return platform::DesktopProxyAvailable();
    }
    bool cleared = false;
    if (!platform::ClearDesktopProxyIfServer(host, port, cleared))
        return false;
    // Cleared, or the desktop points elsewhere now (the user changed it): either way no
    // setting of ours is left.
    RemoveRecord(record);
    return true;
}

bool QuerySystemProxy(SystemProxyQuery& out)
{
    platform::DesktopProxySetting setting;
    if (!platform::ReadDesktopProxy(setting))
        return false;
    SystemProxyQuery query;
    if (setting.mode == "manual" && !setting.httpHost.empty()) {
        query.proxy = true;
        query.server = QueryText(setting.httpHost + ":" + std::to_string(setting.httpPort));
    }
    if (setting.mode == "auto") {
        query.autoConfig = !setting.autoconfigUrl.empty();
        query.autoDetect = !query.autoConfig;
        if (query.autoConfig)
            query.autoConfigUrl = QueryText(setting.autoconfigUrl);
    }
    std::string bypass;
    for (const std::string& host : setting.ignoreHosts)
        bypass += (bypass.empty() ? "" : ";") + host;
    query.bypass = QueryText(bypass);
    out = std::move(query);
    return true;
}

bool QuerySystemProxy()
{
    SystemProxyQuery query;
    if (!QuerySystemProxy(query))
        return false;
    return !query.server.empty() || !query.autoConfigUrl.empty();
}

bool CLashConfig::ApplySystemProxy()
{
    CApp* app = CApp::getSingletonPtr();
    if (!app)
        return false;
    if (app->GetProxyMode() != 0)
        return true;
    // The port was free when it was chosen, but anyone could have taken it before the core
    // bound it: the desktop is pointed only at a listener of the core itself.
    const int32_t port = GetHttpPort();
    CProcessManager* manager = CProcessManager::getSingletonPtr();
    if (!manager || !platform::ProcessOwnsLoopbackListener(manager->GetCoreProcess().processId, static_cast<uint16_t>(port)))
        return false;
    const std::string server = std::string(kOurHost) + ":" + std::to_string(port);
    return SetSystemProxy(platform::Utf8ToUtf16Lossy(server));
}
