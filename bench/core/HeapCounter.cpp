/*
 * Replaces the global operator new and delete so that each allocation through them goes to malloc
 * and free while two atomic counters track the bytes held. An allocation adds its block's usable
 * size to the current total and raises the peak when the new total passes it; a release subtracts
 * the same usable size. The heap functions read both counters and can lower the peak to the
 * current total, which PeakDuring builds on.
 */
#include "HeapCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include <malloc.h>

namespace {

std::atomic<size_t> g_current{0};
std::atomic<size_t> g_peak{0};

void* Allocate(size_t size)
{
    // A request for 0 bytes still takes a 1-byte block, so each call returns a distinct non-null
    // pointer.
    void* p = std::malloc(size ? size : 1);
    if (!p)
        throw std::bad_alloc();
    // The usable size, not the requested size, is added, because Release can only learn the usable
    // size; each block then adds and removes the same amount.
    const size_t now = g_current.fetch_add(malloc_usable_size(p), std::memory_order_relaxed)
        + malloc_usable_size(p);
    size_t peak = g_peak.load(std::memory_order_relaxed);
    // The compare-exchange reloads peak on failure, so the loop ends once this total is stored or
    // another thread has stored a larger one.
    while (now > peak && !g_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
    return p;
}

void Release(void* p)
{
    if (!p)
        return;
    g_current.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
    std::free(p);
}

} // namespace

namespace heap {

size_t Current()
{
    return g_current.load(std::memory_order_relaxed);
}

size_t Peak()
{
    return g_peak.load(std::memory_order_relaxed);
}

void ResetPeak()
{
    g_peak.store(g_current.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

} // namespace heap

void* operator new(size_t size)
{
    return Allocate(size);
}

void* operator new[](size_t size)
{
    return Allocate(size);
}

void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}

void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}

void operator delete(void* p) noexcept
{
    Release(p);
}

void operator delete[](void* p) noexcept
{
    Release(p);
}

void operator delete(void* p, size_t) noexcept
{
    Release(p);
}

void operator delete[](void* p, size_t) noexcept
{
    Release(p);
}
