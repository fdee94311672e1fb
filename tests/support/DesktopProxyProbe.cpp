#include "DesktopProxyProbe.h"

#include "GSettingsSandbox.h"

namespace velmor::test {

namespace {

// The last line of `gsettings get` (warnings of GIO come before it).
std::string Setting(const std::string& schema, const std::string& key)
{
    std::string out = GsettingsGet(schema, key);
    size_t nl = out.rfind('\n');
    return nl == std::string::npos ? out : out.substr(nl + 1);
}

} // namespace

std::string DesktopProxyState()
{
    std::string mode = Setting("org.gnome.system.proxy", "mode");
    if (mode != "'manual'")
        return mode == "'none'" ? "none" : mode;
    std::string host = Setting("org.gnome.system.proxy.http", "host");
    if (host.size() >= 2)
        host = host.substr(1, host.size() - 2);
    return "manual " + host + ":" + Setting("org.gnome.system.proxy.http", "port");
}

} // namespace velmor::test
