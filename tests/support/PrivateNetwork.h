#pragma once

namespace velmor::test {

// The program picks its core's ports from fixed ranges on the machine (HTTP from 9300, SOCKS
// from 9600, the controller from 9900) and keeps them across a restart of the core. Another
// test run on the same machine (another checkout, another build) picks from the same ranges:
// a port chosen while free can be taken by it before the core binds it, or while the core
// is down for a restart, and the connect then fails. A test that runs the program's core
// holds one of these for its whole life, as the first member of its fixture (before any
// thread or child process):
// - a network namespace of its own, with its own loopback, that every thread and child
//   started afterwards shares (where the system allows one: as root);
// - else a lock on the machine (a file under /tmp), held by one such test at a time.
class PrivateNetwork final {
public:
    PrivateNetwork();
    ~PrivateNetwork();
    PrivateNetwork(const PrivateNetwork&) = delete;
    PrivateNetwork& operator=(const PrivateNetwork&) = delete;

    bool Isolated() const { return isolated_; }

private:
    bool isolated_ = false;
    int lock_ = -1;
};

} // namespace velmor::test
