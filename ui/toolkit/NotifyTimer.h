#pragma once

#include <memory>

#include "app/NotifyCenter.h"

class QObject;

// The notify centre's timer on the UI thread: Arm, from any thread, starts a single shot
// of the given period on the UI thread, which then runs the centre's tick there. Made on
// the UI thread.
class QtNotifyTimer final : public INotifyTimer {
public:
    QtNotifyTimer();
    ~QtNotifyTimer() override;
    void Arm(int periodMs) override;

private:
    std::unique_ptr<QObject> context_;
};

std::unique_ptr<INotifyTimer> CreateNotifyTimer();
