#pragma once

#include <atomic>

#include "NotifyCenter.h"

// A notify timer for a loop without a toolkit: Arm marks a tick as due, and the loop that
// owns the UI thread asks TakeDue every period and runs the centre's tick.
class PolledNotifyTimer final : public INotifyTimer {
public:
    void Arm(int) override { due_.store(true); }
    bool TakeDue() { return due_.exchange(false); }

private:
    std::atomic<bool> due_{false};
};
