#include "InstanceBeacon.h"

#include <windows.h>

#include "WinText.h"

namespace platform {

// A named event in the session's namespace marks the running instance; the handle stays
// open for the life of the beacon. Asking the holder to show its window is not built here
// yet: a second instance is told that no window answered.
InstanceBeacon::Result InstanceBeacon::Create(const std::string& name, std::unique_ptr<InstanceBeacon>& out)
{
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, WideFromUtf8(name).c_str());
    if (!event)
        return Result::Failed;
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(event);
        return Result::AlreadyExists;
    }
    // Kernel handles fit in 32 bits (the system keeps them so for 32-bit processes).
    out.reset(new InstanceBeacon(static_cast<int>(reinterpret_cast<intptr_t>(event))));
    return Result::Created;
}

bool InstanceBeacon::AskHolderToActivate(const std::string&)
{
    return false;
}

InstanceBeacon::InstanceBeacon(int fd) : fd_(fd) {}

InstanceBeacon::~InstanceBeacon()
{
    CloseHandle(reinterpret_cast<HANDLE>(static_cast<intptr_t>(fd_)));
}

void InstanceBeacon::SetActivateHandler(std::function<bool()> handler)
{
    std::lock_guard lock(handlerLock_);
    handler_ = std::move(handler);
}

void InstanceBeacon::Serve() {}

} // namespace platform
