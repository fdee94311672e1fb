#pragma once

#include <string>

namespace velmor::test {

// The desktop's proxy setting as its own store keeps it, read past the program's code: on
// Linux with the `gsettings` program, on Windows from the registry values WinINet keeps
// for the default connection.
struct StoredProxy {
    std::string mode;        // kStoredManual, kStoredNone, or whatever else is stored
    std::string httpServer;  // "host:port" ("[v6]:port")
    std::string httpsServer;
    std::string ignoreHosts; // the stored list's text
};

StoredProxy ReadStoredProxy();

// The stored mode of a manual proxy and of none; the program's direct hosts as stored (see
// ExpectedBypass.h).
extern const char kStoredManual[];
extern const char kStoredNone[];
std::string StoredIgnoreHosts();

// Whether the setting went to the test's own store: the keyfile of the GSettings store of
// the test on Linux (GSettingsSandbox.h), never the user's; on Windows the user's setting is
// the only one (and the tests put it back).
bool WrittenToTheTestsStore();

// False where the store keeps no direct hosts although they were set (Wine's WinINet;
// Windows keeps them).
bool StoreKeepsIgnoreHosts();

} // namespace velmor::test
