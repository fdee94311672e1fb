#include "platform/WakeSignal.h"

#include "platform/WinHandles.h"

namespace platform {

// A manual-reset event: once set it stays signalled for every wait that takes it.
std::unique_ptr<WakeSignal> WakeSignal::Create()
{
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!event)
        return nullptr;
    return std::unique_ptr<WakeSignal>(new WakeSignal(DescriptorOf(event)));
}

WakeSignal::~WakeSignal()
{
    CloseHandle(HandleOf(fd_));
}

void WakeSignal::Set()
{
    SetEvent(HandleOf(fd_));
}

} // namespace platform
