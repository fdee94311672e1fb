#include "HeapPolicy.h"

#include <atomic>

#include <malloc.h>

namespace platform {

namespace {

constexpr int kMaxHeaps = 2;
constexpr int kMapThreshold = 128 * 1024;

std::atomic<bool> g_bounded{false};

} // namespace

void BoundHeap()
{
    mallopt(M_ARENA_MAX, kMaxHeaps);
    // A fixed threshold also stops the library from raising it after each large free,
    // which would keep later large buffers in the heap.
    mallopt(M_MMAP_THRESHOLD, kMapThreshold);
    mallopt(M_TRIM_THRESHOLD, kMapThreshold);
    g_bounded.store(true);
}

void ReturnFreeHeap()
{
    if (g_bounded.load())
        malloc_trim(0);
}

} // namespace platform
