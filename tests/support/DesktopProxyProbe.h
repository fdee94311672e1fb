#pragma once

#include <map>
#include <string>

namespace velmor::test {

// The desktop's proxy setting as another program reads it: "none", "manual host:port" (the
// HTTP server), or the setting's own word for anything else. On Linux the GSettings store
// of the test (see GSettingsSandbox.h) through `gsettings`; on Windows the current user's
// Internet settings in the registry, as WinINet stores them for every program.
std::string DesktopProxyState();

// What a child process's environment needs to share this test's setting: on Linux the
// GSettings store of the test; on Windows nothing (the registry's setting is the user's).
std::map<std::string, std::string> DesktopProxyEnvironment();

// Makes this process's setting the test's own where the system has a store per process:
// on Linux the GSettings store of the test, before the program first touches it; on
// Windows the user's one setting stays (the tests that change it take its lock and put it
// back, see tests/CMakeLists.txt).
void UseTheTestsDesktopProxyStore();

// The setting's store refuses writes while this lives, as a broken desktop does: on Linux
// the store's folder is a file, so GSettings finds nowhere to write; on Windows the user's
// Internet settings key denies the user setting its values (WinINet keeps the setting there).
// Reading goes on either way. ok() tells whether the store could be broken.
class UnwritableDesktopProxyStore final {
public:
    UnwritableDesktopProxyStore();
    ~UnwritableDesktopProxyStore();
    UnwritableDesktopProxyStore(const UnwritableDesktopProxyStore&) = delete;
    UnwritableDesktopProxyStore& operator=(const UnwritableDesktopProxyStore&) = delete;

    bool ok() const { return ok_; }

private:
    bool ok_ = false;
    void* saved_ = nullptr; // Windows: the key's own access list, given back at the end
};

} // namespace velmor::test
