#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace velmor::test {

class TempDir;

// What the program's launches of a core host leave by name in the system, as a test sees it
// from outside the program. On Linux the files of the private runtime folder (the console
// channels, the events); on Windows nothing is a file there: the shared block and the event
// are named objects of the session ("{GUID}F", "{GUID}E") and the console channel a named
// pipe ("velmor.{GUID}C"), each gone with its last handle.

// This test process's private runtime folder for the program's launches while it lives: on
// Linux a fresh XDG_RUNTIME_DIR of mode 0700; on Windows nothing is needed.
class PrivateRuntime final {
public:
    PrivateRuntime();
    ~PrivateRuntime();
    PrivateRuntime(const PrivateRuntime&) = delete;
    PrivateRuntime& operator=(const PrivateRuntime&) = delete;

private:
    std::unique_ptr<TempDir> dir_;
};

// What a child process's environment needs to share this test's runtime names.
std::map<std::string, std::string> RuntimeEnvironment();

// The names there, sorted. On Windows the session's namespace and the pipes are shared by
// every program of the session: tests that look at them take the lock for them (see
// tests/CMakeLists.txt), so that no other test's launches are there meanwhile.
std::vector<std::string> RuntimeLeftovers();

// The names a running launch may show there, given the path of its console channel.
std::vector<std::string> NamesOfRunningLaunch(const std::string& channel);

// Whether the names outlive the processes that held them (files do; the named objects and
// pipes of Windows go with their last handle).
bool RuntimeNamesOutliveTheirHolders();

} // namespace velmor::test
