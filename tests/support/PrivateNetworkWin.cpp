#include "PrivateNetwork.h"

#include <windows.h>

namespace velmor::test {

// Windows gives a test no loopback of its own: one test of the machine at a time runs the
// core, through a mutex of the whole machine (the system releases it with the process
// however that ends; one that was abandoned is ours all the same).
PrivateNetwork::PrivateNetwork()
{
    HANDLE mutex = CreateMutexW(nullptr, FALSE, L"Global\\velmor-test-core-ports");
    if (!mutex)
        return;
    const DWORD waited = WaitForSingleObject(mutex, INFINITE);
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        CloseHandle(mutex);
        return;
    }
    lock_ = static_cast<int>(reinterpret_cast<intptr_t>(mutex));
}

PrivateNetwork::~PrivateNetwork()
{
    if (lock_ == -1)
        return;
    HANDLE mutex = reinterpret_cast<HANDLE>(static_cast<intptr_t>(lock_));
    ReleaseMutex(mutex);
    CloseHandle(mutex);
}

} // namespace velmor::test
