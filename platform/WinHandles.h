#pragma once

// Windows only: what the layer's waits and its named events share. A "descriptor" of the
// layer is a kernel handle here (handles fit in 32 bits: the system keeps them so).
#include <windows.h>

namespace platform {

inline HANDLE HandleOf(int descriptor)
{
    return reinterpret_cast<HANDLE>(static_cast<intptr_t>(descriptor));
}

inline int DescriptorOf(HANDLE handle)
{
    return static_cast<int>(reinterpret_cast<intptr_t>(handle));
}

// A wait that came back for a handle has taken an auto-reset event's signal: the event
// keeps it for its next TryConsume. Nothing for any other handle.
void NoteSignalTaken(HANDLE handle);

} // namespace platform
