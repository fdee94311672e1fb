#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The desktop's proxy setting while the user is connected in system-proxy mode. The
// setting outlives the program: what is set stays until the next set or clear.

// The hosts that never go through the proxy, in the system's wildcard notation: this
// machine and the private ranges (172.16.0.0/12 is 172.16 to 172.31; 172.32 on is public
// address space and goes through the proxy like any other).
inline constexpr char16_t ProxyBypassList[] =
    u"localhost;127.*;10.*;172.16.*;172.17.*;172.18.*;172.19.*;172.20.*;172.21.*;172.22.*;172.23.*;172.24.*;"
    u"172.25.*;172.26.*;172.27.*;172.28.*;172.29.*;172.30.*;172.31.*;192.168.*";

// The desktop's form of a bypass list: "a.*" becomes "a.0.0.0/8", "a.b.*" "a.b.0.0/16",
// "a.b.c.*" "a.b.c.0/24"; any other entry (a host name) stays as it is. Empty entries go.
std::vector<std::string> BypassListToIgnoreHosts(std::u16string_view bypass);

// With a server "host:port": a manual proxy through it for HTTP and HTTPS, put on record in
// the data directory first (see ClearSystemProxy). Without one: direct. Either way the
// bypass list is stored. False when the desktop has no proxy setting, refused it, the
// record could not be written, or the server text is not host:port; nothing of ours is
// left in force then.
bool SetSystemProxy(std::optional<std::u16string_view> server);

// Turns off the proxy this program set: only while the desktop still points at the server
// on record (the user's own proxy, on 127.0.0.1 or elsewhere, stays on); the record goes
// once no setting of ours is left. The stored hosts and ports stay in place. False only
// when the desktop has no proxy setting or refused the change.
bool ClearSystemProxy();

// What the desktop's proxy setting says, in the system's terms. Texts hold at most 1023
// UTF-16 units.
struct SystemProxyQuery {
    bool autoDetect = false;       // automatic mode without a configuration address
    bool autoConfig = false;       // automatic mode with the address below
    std::u16string autoConfigUrl;
    bool proxy = false;            // manual mode with the server below
    std::u16string server;         // "host:port" of the HTTP proxy
    std::u16string bypass;         // the hosts that go direct, ";"-separated
};

// True when a proxy server or a configuration address is in force.
bool QuerySystemProxy();
// True when the setting could be read; out is filled then and untouched otherwise.
bool QuerySystemProxy(SystemProxyQuery& out);
