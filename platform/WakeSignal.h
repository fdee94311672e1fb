#pragma once

#include <memory>

namespace platform {

// A descriptor of our own that a wait can take beside process descriptors (see WaitAny),
// and that any thread can make readable to end such a wait. Once set it stays readable.
class WakeSignal final {
public:
    // Nothing when the system gives no descriptor.
    static std::unique_ptr<WakeSignal> Create();
    ~WakeSignal();
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;

    int Descriptor() const { return fd_; }
    void Set();

private:
    explicit WakeSignal(int fd) : fd_(fd) {}
    int fd_;
};

} // namespace platform
