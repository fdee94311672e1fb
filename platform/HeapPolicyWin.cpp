#include "platform/HeapPolicy.h"

namespace platform {

// The process heap of Windows is one heap for every thread, and it gives large blocks their
// own virtual allocation that goes back to the system when freed: nothing to set up.
void BoundHeap() {}

void ReturnFreeHeap() {}

} // namespace platform
