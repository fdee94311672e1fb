#include <cstddef>
#include <new>

#include <gtest/gtest.h>

#include "app/FailureReport.h"

namespace {

TEST(Allocation, ExhaustionThrowsTheProgramsOwnException)
{
    // More than any machine has: malloc refuses, and the operator throws CNewException,
    // which is not a standard exception.
    volatile std::size_t huge = std::size_t(1) << 62;
    bool caught = false;
    try {
        void* p = ::operator new(huge);
        ::operator delete(p);
    } catch (const CNewException&) {
        caught = true;
    } catch (const std::exception&) {
        FAIL() << "a standard exception escaped";
    }
    EXPECT_TRUE(caught);
}

TEST(Allocation, OrdinaryAllocationsWork)
{
    auto* p = new int[16]();
    p[15] = 3;
    EXPECT_EQ(p[15], 3);
    delete[] p;
    auto* zero = ::operator new(0);
    EXPECT_NE(zero, nullptr);
    ::operator delete(zero);
}

} // namespace
