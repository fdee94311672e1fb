/*
 * Reads and sets the proxy of the default connection through WinINet per-connection options. A
 * read fetches the flags, server, bypass list and autoconfig URL in one query. It splits the
 * server text into HTTP and HTTPS hosts, turns bypass wildcards back into ranges and picks the
 * mode from the flags. Writes build the reverse texts and pass them to SetOptions, which also
 * tells running programs about the change. Clearing reads the setting first and then changes only
 * the flags.
 */
#include "DesktopProxy.h"

#include <charconv>

#include <windows.h>

#include <wininet.h>

#include "ProxyServer.h"
#include "WinText.h"

// The system proxy of the default connection (the LAN settings) through WinINet's
// per-connection options. The setting's direct hosts travel here in the portable form
// ("127.0.0.0/8"); WinINet keeps them as its bypass list ("127.*").
namespace platform {

namespace {

// The size of the option list as the system expects it, whatever the compiler pads.
constexpr DWORD kListSize = sizeof(INTERNET_PER_CONN_OPTION_LISTW);

// "a.0.0.0/8" → "a.*", "a.b.0.0/16" → "a.b.*", "a.b.c.0/24" → "a.b.c.*"; anything else as it is.
std::string RangeToWildcard(const std::string& entry)
{
    size_t slash = entry.find('/');
    if (slash == std::string::npos)
        return entry;
    int bits = 0;
    std::string_view digits(entry.data() + slash + 1, entry.size() - slash - 1);
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), bits);
    if (ec != std::errc() || end != digits.data() + digits.size() || (bits != 8 && bits != 16 && bits != 24))
        return entry;
    std::string address = entry.substr(0, slash);
    std::string kept;
    size_t start = 0;
    for (int octet = 0; octet < 4; ++octet) {
        size_t dot = address.find('.', start);
        // A dot must follow each of the first three parts and not the fourth, so the address has
        // exactly four parts; "1.2.3/8" and "1.2.3.4.5/8" stay as they are.
        if ((dot == std::string::npos) != (octet == 3))
            return entry;
        std::string part = address.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (octet < bits / 8)
            kept += part + ".";
        else if (part != "0")
            return entry;
        start = dot + 1;
    }
    return kept + "*";
}

// "a.*" → "a.0.0.0/8" and so on; anything else as it is.
std::string WildcardToRange(const std::string& entry)
{
    // Needs at least one character before ".*"; a bare "*" or ".*" is returned unchanged.
    if (entry.size() < 3 || entry.compare(entry.size() - 2, 2, ".*") != 0)
        return entry;
    std::string prefix = entry.substr(0, entry.size() - 2);
    int octets = 1;
    // Every character must be a digit or a dot, so "*.example.com" stays a host pattern. The parts
    // are counted by dots: "192.168.*" has two.
    for (char c : prefix) {
        if (c == '.')
            ++octets;
        else if (c < '0' || c > '9')
            return entry;
    }
    if (octets > 3)
        return entry;
    std::string range = prefix;
    for (int i = octets; i < 4; ++i)
        range += ".0";
    return range + "/" + std::to_string(8 * octets);
}

std::wstring BypassText(const std::vector<std::string>& ignoreHosts)
{
    std::string text;
    for (const std::string& host : ignoreHosts) {
        if (!text.empty())
            text += ';';
        text += RangeToWildcard(host);
    }
    return WideFromUtf8(text);
}

std::vector<std::string> IgnoreHosts(const std::string& bypass)
{
    std::vector<std::string> hosts;
    size_t start = 0;
    // The test uses <= so that the text after the last semicolon is still read. Empty entries are
    // skipped, so "a;;b;" gives a and b.
    while (start <= bypass.size()) {
        size_t semicolon = bypass.find(';', start);
        std::string entry = bypass.substr(start, semicolon == std::string::npos ? std::string::npos : semicolon - start);
        if (!entry.empty())
            hosts.push_back(WildcardToRange(entry));
        if (semicolon == std::string::npos)
            break;
        start = semicolon + 1;
    }
    return hosts;
}

// A server as WinINet stores it: "host:port", perhaps behind "http://".
bool SplitHostPort(std::string_view server, std::string& host, int32_t& port)
{
    if (server.rfind("http://", 0) == 0)
        server.remove_prefix(7);
    return SplitProxyServer(server, host, port);
}

// One server for every protocol ("host:port"), or one per protocol ("http=h:p;https=h:p").
void ReadServer(const std::string& server, DesktopProxySetting& out)
{
    // With no '=', one server serves both schemes. HTTPS copies HTTP only when the split
    // succeeded.
    if (server.find('=') == std::string::npos) {
        if (SplitHostPort(server, out.httpHost, out.httpPort)) {
            out.httpsHost = out.httpHost;
            out.httpsPort = out.httpPort;
        }
        return;
    }
    size_t start = 0;
    while (start < server.size()) {
        // Entries may be separated by semicolons or spaces. Schemes are compared in lower case, so
        // "HTTP=h:80" counts. Schemes other than http and https are ignored.
        size_t end = server.find_first_of("; ", start);
        std::string entry = server.substr(start, end == std::string::npos ? std::string::npos : end - start);
        size_t equals = entry.find('=');
        if (equals != std::string::npos) {
            std::string scheme = entry.substr(0, equals);
            for (char& c : scheme)
                c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
            if (scheme == "http")
                SplitHostPort(entry.substr(equals + 1), out.httpHost, out.httpPort);
            else if (scheme == "https")
                SplitHostPort(entry.substr(equals + 1), out.httpsHost, out.httpsPort);
        }
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
}

std::string TakeText(INTERNET_PER_CONN_OPTIONW& option)
{
    std::string text;
    // The query allocates each returned text, and the caller frees it with GlobalFree. Nulling the
    // pointer keeps a second call on the same option from freeing it again.
    if (option.Value.pszValue) {
        text = Utf8FromWide(option.Value.pszValue);
        GlobalFree(option.Value.pszValue);
        option.Value.pszValue = nullptr;
    }
    return text;
}

// Sets the options on the default connection and tells running programs about it.
bool SetOptions(INTERNET_PER_CONN_OPTIONW* options, DWORD count)
{
    INTERNET_PER_CONN_OPTION_LISTW list{};
    list.dwSize = kListSize;
    // A null connection name means the default (LAN) connection.
    list.pszConnection = nullptr;
    list.dwOptionCount = count;
    list.dwOptionError = 0;
    list.pOptions = options;
    if (!InternetSetOptionW(nullptr, INTERNET_OPTION_PER_CONNECTION_OPTION, &list, kListSize))
        return false;
    // The results of both notifications are ignored. The call counts as done once the options are
    // stored.
    InternetSetOptionW(nullptr, INTERNET_OPTION_SETTINGS_CHANGED, nullptr, 0);
    InternetSetOptionW(nullptr, INTERNET_OPTION_REFRESH, nullptr, 0);
    return true;
}

bool SetFlagsOnly(DWORD flags)
{
    INTERNET_PER_CONN_OPTIONW option{};
    option.dwOption = INTERNET_PER_CONN_FLAGS;
    option.Value.dwValue = flags;
    return SetOptions(&option, 1);
}

std::string ServerText(const std::string& host, int32_t port)
{
    // A colon marks an IPv6 address, which gets brackets: "::1" with port 8080 becomes
    // "[::1]:8080".
    bool ipv6 = host.find(':') != std::string::npos;
    return (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

} // namespace

bool DesktopProxyAvailable()
{
    // Available exactly when the query succeeds; the values read are discarded.
    DesktopProxySetting setting;
    return ReadDesktopProxy(setting);
}

bool ReadDesktopProxy(DesktopProxySetting& out)
{
    INTERNET_PER_CONN_OPTIONW options[5]{};
    options[0].dwOption = INTERNET_PER_CONN_FLAGS;
    options[1].dwOption = INTERNET_PER_CONN_PROXY_SERVER;
    options[2].dwOption = INTERNET_PER_CONN_PROXY_BYPASS;
    options[3].dwOption = INTERNET_PER_CONN_AUTOCONFIG_URL;
    options[4].dwOption = INTERNET_PER_CONN_AUTODISCOVERY_FLAGS;
    INTERNET_PER_CONN_OPTION_LISTW list{};
    list.dwSize = kListSize;
    list.dwOptionCount = 5;
    list.pOptions = options;
    // Passed as the buffer size and may be changed by the query.
    DWORD size = kListSize;
    if (!InternetQueryOptionW(nullptr, INTERNET_OPTION_PER_CONNECTION_OPTION, &list, &size))
        return false;
    const DWORD flags = options[0].Value.dwValue;
    const std::string server = TakeText(options[1]);
    const std::string bypass = TakeText(options[2]);
    const std::string autoconfig = TakeText(options[3]);

    DesktopProxySetting setting;
    setting.ignoreHosts = IgnoreHosts(bypass);
    setting.autoconfigUrl = autoconfig;
    ReadServer(server, setting);
    // The checks run in order, so a stored proxy wins over auto settings. If the proxy flag is set
    // but the server text gives no HTTP host, the next checks decide the mode.
    if ((flags & PROXY_TYPE_PROXY) && !setting.httpHost.empty())
        setting.mode = "manual";
    else if ((flags & PROXY_TYPE_AUTO_PROXY_URL) && !autoconfig.empty())
        setting.mode = "auto";
    else if (flags & PROXY_TYPE_AUTO_DETECT)
        setting.mode = "auto";
    else
        setting.mode = "none";
    out = std::move(setting);
    return true;
}

bool SetDesktopManualProxy(const std::string& host, int32_t port, const std::vector<std::string>& ignoreHosts)
{
    // Rejected before anything is written; port 0 or 70000 changes nothing.
    if (host.empty() || port < 1 || port > 65535)
        return false;
    std::wstring server = WideFromUtf8(ServerText(host, port));
    std::wstring bypass = BypassText(ignoreHosts);
    // These pointers point into the local wide strings, which outlive SetOptions.
    INTERNET_PER_CONN_OPTIONW options[3]{};
    options[0].dwOption = INTERNET_PER_CONN_PROXY_SERVER;
    options[0].Value.pszValue = server.data();
    options[1].dwOption = INTERNET_PER_CONN_FLAGS;
    // The direct flag goes with the proxy flag so that the bypass hosts connect without the proxy.
    options[1].Value.dwValue = PROXY_TYPE_DIRECT | PROXY_TYPE_PROXY;
    options[2].dwOption = INTERNET_PER_CONN_PROXY_BYPASS;
    options[2].Value.pszValue = bypass.data();
    return SetOptions(options, 3);
}

bool SetDesktopDirect(const std::vector<std::string>& ignoreHosts)
{
    // The stored server text is not touched; only the flags and the bypass list are replaced.
    std::wstring bypass = BypassText(ignoreHosts);
    INTERNET_PER_CONN_OPTIONW options[2]{};
    options[0].dwOption = INTERNET_PER_CONN_FLAGS;
    options[0].Value.dwValue = PROXY_TYPE_DIRECT;
    options[1].dwOption = INTERNET_PER_CONN_PROXY_BYPASS;
    options[1].Value.pszValue = bypass.data();
    return SetOptions(options, 2);
}

bool ClearDesktopProxyIfServer(const std::string& host, int32_t port, bool& cleared)
{
    cleared = false;
    DesktopProxySetting setting;
    if (!ReadDesktopProxy(setting))
        return false;
    // Compared with the HTTP server only. For a single "host:port" server the HTTPS server is the
    // same one.
    if (setting.mode != "manual" || setting.httpHost != host || setting.httpPort != port)
        return true;
    // Direct only: the server and bypass texts stay stored, as a clear leaves them.
    if (!SetFlagsOnly(PROXY_TYPE_DIRECT))
        return false;
    cleared = true;
    return true;
}

} // namespace platform
