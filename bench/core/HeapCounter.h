#pragma once

#include <cstddef>

// The bytes this program holds through operator new, counted by the program's own
// allocation functions (HeapCounter.cpp replaces the global ones).
namespace heap {

size_t Current();
// The most held at once since the last ResetPeak.
size_t Peak();
void ResetPeak();

// The most held at once during f, above what was held when it began.
template <class F>
size_t PeakDuring(F&& f)
{
    const size_t before = Current();
    ResetPeak();
    f();
    const size_t peak = Peak();
    return peak > before ? peak - before : 0;
}

} // namespace heap
