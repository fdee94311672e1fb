#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ChildProcess.h"
#include "TempDir.h"

namespace velmor::test {

// Another process (velmor_port_holder) listening on 127.0.0.1 on every port of [first, end)
// it could bind, as another local user's program would; it records every connection and
// every byte it is sent. Killed on destruction.
class HeldPorts final {
public:
    HeldPorts(uint16_t first, uint16_t end);
    // A holder of count neighbouring ports, all of them; null when none could be found.
    static std::unique_ptr<HeldPorts> Neighbours(uint16_t count);
    // How many ports it listens on; 0 when it did not come up.
    size_t count() const { return count_; }
    uint16_t first() const { return first_; }
    uint16_t end() const { return end_; }
    pid_t pid() const { return process_->pid(); }
    // What it was sent so far: "connection" on a line for each connection, then the bytes.
    std::string received() const;

private:
    uint16_t first_ = 0;
    uint16_t end_ = 0;
    TempDir dir_;
    std::unique_ptr<ChildProcess> process_;
    size_t count_ = 0;
};

} // namespace velmor::test
