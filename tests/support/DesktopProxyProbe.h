#pragma once

#include <string>

namespace velmor::test {

// The desktop's proxy setting as another program reads it: "none", "manual host:port" (the
// HTTP server), or the setting's own word for anything else. On Linux the GSettings store
// of the test (see GSettingsSandbox.h) through `gsettings`; on Windows the current user's
// Internet settings in the registry, as WinINet stores them for every program.
std::string DesktopProxyState();

} // namespace velmor::test
