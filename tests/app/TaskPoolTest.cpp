/*
 * Checks the task pool. Each AddTask queues a callable with its int64 argument, and a fixed number
 * of workers take tasks in queue order. Destroying the pool waits for running tasks and drops
 * queued ones. An exception from a task goes to the failure sink while the worker carries on.
 */
#include "app/AsynTaskHandle.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "app/FailureReport.h"

using velmor::test::WaitFor;
using namespace std::chrono_literals;

namespace {

// A gate tasks wait on until the test opens it.
class Gate {
public:
    // open_ is set under the mutex before notifying, so a thread between checking the flag and
    // waiting cannot miss the wake-up.
    void Open()
    {
        std::lock_guard lock(m_);
        open_ = true;
        cv_.notify_all();
    }
    // Returns at once if the gate is already open; otherwise it blocks until Open.
    void Pass()
    {
        std::unique_lock lock(m_);
        cv_.wait(lock, [this] { return open_; });
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool open_ = false;
};

// A lock-guarded list that tasks append to from worker threads; Get returns a copy, so the test
// reads it without holding the lock.
struct Recorder {
    std::mutex m;
    std::vector<int64_t> order;
    void Add(int64_t v)
    {
        std::lock_guard lock(m);
        order.push_back(v);
    }
    std::vector<int64_t> Get()
    {
        std::lock_guard lock(m);
        return order;
    }
};

TEST(TaskPool, OneWorkerRunsTasksInQueueOrderWithTheirArguments)
{
    Recorder rec;
    {
        // The pool is destroyed at the end of this scope, after all three tasks ran and before the
        // order is compared.
        TaskPool pool(1);
        for (int64_t i = 1; i <= 3; ++i)
            pool.AddTask([&rec](int64_t arg) { rec.Add(arg); }, i * 10);
        ASSERT_TRUE(WaitFor([&] { return rec.Get().size() == 3; }));
    }
    EXPECT_EQ(rec.Get(), (std::vector<int64_t>{10, 20, 30}));
}

TEST(TaskPool, FourWorkersStartFourTasksAtOnceAndTheFifthWhenOneFrees)
{
    Gate gate;
    Gate fifthGate;
    std::atomic<int> started{0};
    std::atomic<bool> fifthStarted{false};
    TaskPool pool(4);
    for (int i = 0; i < 4; ++i)
        pool.AddTask([&](int64_t) { ++started; gate.Pass(); }, 0);
    pool.AddTask([&](int64_t) { fifthStarted = true; fifthGate.Pass(); }, 0);

    // Each of the first four tasks counts itself and then blocks, so started reaching 4 means
    // every worker is busy.
    ASSERT_TRUE(WaitFor([&] { return started.load() == 4; }));
    // Four workers are all held: the fifth cannot have started.
    EXPECT_FALSE(fifthStarted.load());
    gate.Open();
    EXPECT_TRUE(WaitFor([&] { return fifthStarted.load(); }));
    fifthGate.Open();
}

TEST(TaskPool, StopWaitsForTheRunningTaskAndDropsQueuedOnes)
{
    Gate gate;
    std::atomic<bool> running{false};
    std::atomic<bool> finished{false};
    std::atomic<int> queuedRan{0};
    auto pool = std::make_unique<TaskPool>(1);
    pool->AddTask([&](int64_t) { running = true; gate.Pass(); finished = true; }, 0);
    for (int i = 0; i < 5; ++i)
        pool->AddTask([&](int64_t) { ++queuedRan; }, 0);
    ASSERT_TRUE(WaitFor([&] { return running.load(); }));

    // The gate opens 100 ms later from another thread, so the reset below has to block on the
    // running task rather than find it finished.
    std::thread opener([&] {
        std::this_thread::sleep_for(100ms);
        gate.Open();
    });
    // The destructor waits for the running task and discards the five still queued.
    pool.reset();
    opener.join();
    EXPECT_TRUE(finished.load()); // the destructor returned only after the task ended
    EXPECT_EQ(queuedRan.load(), 0);
}

TEST(TaskPool, IdlePoolStopsPromptly)
{
    // Every worker must wake for the stop; a missed wake-up would hang here.
    for (int round = 0; round < 20; ++round) {
        // Each round starts four idle workers and destroys the pool at once, twenty times.
        TaskPool pool(4);
    }
    SUCCEED();
}

TEST(TaskPool, MoreThanAHundredTasksWhileBusyAllRunThoughSomeQueuingsReportFalse)
{
    Gate gate;
    std::atomic<int> ran{0};
    int refused = 0;
    {
        TaskPool pool(1);
        std::atomic<bool> blocked{false};
        pool.AddTask([&](int64_t) { blocked = true; gate.Pass(); }, 0);
        ASSERT_TRUE(WaitFor([&] { return blocked.load(); }));
        for (int i = 0; i < 150; ++i) {
            // A false return does not mean the task was lost: ran must still reach 150 once the
            // single worker is free.
            if (!pool.AddTask([&](int64_t) { ++ran; }, 0))
                ++refused;
        }
        gate.Open();
        ASSERT_TRUE(WaitFor([&] { return ran.load() == 150; }));
    }
    EXPECT_GT(refused, 0);
    EXPECT_EQ(ran.load(), 150);
}

TEST(TaskPool, ATaskThatThrowsIsReportedAndTheWorkerGoesOn)
{
    std::mutex m;
    std::vector<FailureRecord> reports;
    // The collecting sink locks because reports arrive from the worker thread; the sink in place
    // before is kept so it can be restored.
    auto previous = SetFailureSink([&](const FailureRecord& r) {
        std::lock_guard lock(m);
        reports.push_back(r);
    });
    std::atomic<bool> after{false};
    {
        TaskPool pool(1);
        pool.AddTask([](int64_t) { throw std::runtime_error("boom"); }, 0);
        pool.AddTask([](int64_t) { throw 42; }, 0);
        pool.AddTask([&](int64_t) { after = true; }, 0);
        ASSERT_TRUE(WaitFor([&] { return after.load(); }));
    }
    // Restored only after the pool was destroyed at the end of the scope above, so no report can
    // reach the old sink.
    SetFailureSink(previous);
    std::lock_guard lock(m);
    ASSERT_EQ(reports.size(), 2u);
    // Both the std::exception and the thrown int give kUnhandledExceptionHr; the std::exception's
    // message is its what() after a prefix.
    EXPECT_EQ(reports[0].hr, kUnhandledExceptionHr);
    EXPECT_EQ(reports[0].message, "std::exception: boom");
    EXPECT_EQ(reports[0].source, "AsynTaskHandle");
    EXPECT_EQ(reports[1].hr, kUnhandledExceptionHr);
}

} // namespace
