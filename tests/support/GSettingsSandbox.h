#pragma once

#include <string>

namespace velmor::test {

// The folder the keyfile settings back end of this test process writes to. Set up before
// the first test runs, so GIO never sees the user's real settings.
const std::string& SettingsHome();
// Set to a SettingsHome() in a child process's environment, the child uses that store.
inline constexpr char kSharedSettingsHome[] = "VELMOR_TEST_SETTINGS_HOME";

// `gsettings get <schema> <key>` run as a child process on the same settings; its output
// without the line end, or "exit <code>: <output>" when it failed.
std::string GsettingsGet(const std::string& schema, const std::string& key);

} // namespace velmor::test
