#include "DesktopProxy.h"

// The system proxy through WinINet's per-connection options is not built here yet: the
// setting reports itself unavailable and nothing is changed.
namespace platform {

bool DesktopProxyAvailable()
{
    return false;
}

bool ReadDesktopProxy(DesktopProxySetting&)
{
    return false;
}

bool SetDesktopManualProxy(const std::string&, int32_t, const std::vector<std::string>&)
{
    return false;
}

bool SetDesktopDirect(const std::vector<std::string>&)
{
    return false;
}

bool ClearDesktopProxyIfHost(const std::string&, bool& cleared)
{
    cleared = false;
    return false;
}

} // namespace platform
