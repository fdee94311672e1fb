// The program's global allocation: malloc, and on exhaustion the program's own exception
// instead of std::bad_alloc. Not built under sanitizers, which bring their own allocator.
#include <cstdlib>
#include <new>

#include "FailureReport.h"

void* operator new(std::size_t size)
{
    void* p = std::malloc(size ? size : 1);
    if (!p)
        throw CNewException{};
    return p;
}

void* operator new[](std::size_t size)
{
    return ::operator new(size);
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete[](void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
