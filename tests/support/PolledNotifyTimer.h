#pragma once

#include <atomic>

#include "app/NotifyCenter.h"

// The notify centre's timer for tests without a toolkit: Arm marks a tick as due, and the
// test, standing for the UI thread, asks TakeDue and runs the centre's tick.
class PolledNotifyTimer final : public INotifyTimer {
public:
    void Arm(int) override { due_.store(true); }
    bool TakeDue() { return due_.exchange(false); }

private:
    std::atomic<bool> due_{false};
};
