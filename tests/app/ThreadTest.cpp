/*
 * Tests CThread through a subclass whose Run only counts calls. The thread id is zero before Start
 * and after Join, and nonzero in between. Run happens once, Join without a started thread throws
 * invalid_argument, and destroying a started or an unstarted object returns.
 */
#include "app/Thread.h"

#include <atomic>
#include <system_error>

#include <gtest/gtest.h>

namespace {

struct Worker final : CThread {
    std::atomic<int> runs{0};
    void Run() override { ++runs; }
};

TEST(Thread, RunsItsWorkAndJoins)
{
    Worker w;
    EXPECT_EQ(w.GetThreadId(), 0u);
    w.Start();
    EXPECT_NE(w.GetThreadId(), 0u);
    w.Join();
    EXPECT_EQ(w.runs.load(), 1);
    EXPECT_EQ(w.GetThreadId(), 0u);
}

TEST(Thread, JoinWithoutAThreadIsInvalidArgument)
{
    Worker w;
    try {
        w.Join();
        FAIL() << "no error raised";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code(), std::errc::invalid_argument);
    }
}

TEST(Thread, DestroyingAStartedOrUnstartedObjectReturns)
{
    {
        Worker started;
        started.Start();
    } // joins
    {
        Worker never;
    }
    SUCCEED();
}

} // namespace
