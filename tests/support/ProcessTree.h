#pragma once

#include <cstdint>
#include <string>

namespace velmor::test {

// Processes of the system as a test sees them from outside the program: on Linux through
// /proc, on Windows through the system's process list.

// The id of this process.
uint32_t OwnProcessId();

// Live processes running the executable at path whose parent is a live child of the
// process grandparent (a core under a core host that this test process started).
int GrandchildrenRunning(const std::string& executable, uint32_t grandparent);

// Stops every thread of a process (held) or lets it go on, as SIGSTOP and SIGCONT do;
// false when the system refused.
bool HoldStill(uint32_t pid, bool held);

// How often the threads of this process have been woken (switched to after they waited)
// so far: the voluntary context switches on Linux, every switch to a thread on Windows.
long OwnWakeUps();

// A process watched from the moment it is made (while it still runs) until it ends, also
// when the system gives its id to another process afterwards.
class WatchedProcess final {
public:
    explicit WatchedProcess(uint32_t pid);
    ~WatchedProcess();
    WatchedProcess(const WatchedProcess&) = delete;
    WatchedProcess& operator=(const WatchedProcess&) = delete;

    // Ended (or never found).
    bool Gone() const;

private:
    uint32_t pid_;
    void* handle_ = nullptr; // Windows: the process, opened at once
};

} // namespace velmor::test
