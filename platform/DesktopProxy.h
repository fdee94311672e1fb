#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The desktop's proxy setting (GSettings schema "org.gnome.system.proxy"). Every operation
// first makes sure the schema is installed with the keys it needs; where it is not, the
// operation gives false and changes nothing. Writes are flushed before the call returns,
// so another process reads the new values at once.
namespace platform {

struct DesktopProxySetting {
    std::string mode;        // "none", "manual" or "auto"
    std::string httpHost;
    int32_t httpPort = 0;
    std::string httpsHost;
    int32_t httpsPort = 0;
    std::vector<std::string> ignoreHosts;
    std::string autoconfigUrl;
};

// True when the desktop offers the proxy settings this layer uses.
bool DesktopProxyAvailable();

// Reads the whole setting. False when it is not available.
bool ReadDesktopProxy(DesktopProxySetting& out);

// Mode "manual" through host:port for HTTP and HTTPS, with these hosts going direct.
bool SetDesktopManualProxy(const std::string& host, int32_t port, const std::vector<std::string>& ignoreHosts);

// Mode "none", with these hosts stored as the ones that go direct.
bool SetDesktopDirect(const std::vector<std::string>& ignoreHosts);

// Mode "none" when the setting is a manual proxy through host:port (its HTTP server); any
// other setting stays as it is. Hosts, ports and the direct hosts are kept either way.
// True unless the setting is not available or refused the change; cleared tells whether
// it changed.
bool ClearDesktopProxyIfServer(const std::string& host, int32_t port, bool& cleared);

} // namespace platform
