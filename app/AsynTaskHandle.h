#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "FailureReport.h"
#include "platform/HeapPolicy.h"

// A counting semaphore that, like the system's, refuses a release beyond its maximum.
class BoundedSemaphore final {
public:
    BoundedSemaphore(long initial, long maximum) : count_(initial), max_(maximum) {}

    bool Release(long n = 1)
    {
        {
            std::lock_guard lock(lock_);
            if (count_ + n > max_)
                return false;
            count_ += n;
        }
        if (n == 1)
            cv_.notify_one();
        else
            cv_.notify_all();
        return true;
    }

    void Acquire()
    {
        std::unique_lock lock(lock_);
        cv_.wait(lock, [this] { return count_ > 0; });
        --count_;
    }

private:
    std::mutex lock_;
    std::condition_variable cv_;
    long count_;
    long max_;
};

// A pool of worker threads running queued tasks in queue order. A task is a bound member
// function called with the argument given when it was queued.
template <class Arg>
class AsynTaskHandle {
public:
    struct AsynTask {
        std::function<void(Arg)> callable;
        Arg argument;
    };

    static constexpr long kMaxPendingWakeUps = 100;

    explicit AsynTaskHandle(uint32_t workers) : count_(workers), wakeUp_(0, kMaxPendingWakeUps)
    {
        threads_.reserve(workers);
        for (uint32_t i = 0; i < workers; ++i)
            threads_.emplace_back([this] { WorkerProc(); });
    }

    // Stops the pool: a running task finishes, queued ones are dropped. Must not run on a
    // worker of this pool.
    virtual ~AsynTaskHandle()
    {
        stop_.store(true);
        // One wake-up per worker; when the semaphore is full, the pending ones wake them.
        for (uint32_t i = 0; i < count_; ++i)
            wakeUp_.Release();
        for (auto& t : threads_)
            t.join();
        std::lock_guard lock(listLock_);
        tasks_.clear();
    }

    AsynTaskHandle(const AsynTaskHandle&) = delete;
    AsynTaskHandle& operator=(const AsynTaskHandle&) = delete;

    // Queues a task. False when the wake-up could not be counted (100 already pending);
    // the task stays queued and still runs.
    bool AddTask(std::function<void(Arg)> callable, Arg argument)
    {
        auto task = std::make_unique<AsynTask>(AsynTask{std::move(callable), argument});
        {
            std::lock_guard lock(listLock_);
            tasks_.push_back(std::move(task));
        }
        return wakeUp_.Release();
    }

private:
    void WorkerProc()
    {
        if (stop_.load())
            return;
        for (;;) {
            wakeUp_.Acquire();
            if (stop_.load())
                return;
            bool ran = false;
            while (!stop_.load()) {
                std::unique_ptr<AsynTask> task;
                {
                    std::lock_guard lock(listLock_);
                    if (!tasks_.empty()) {
                        task = std::move(tasks_.front());
                        tasks_.pop_front();
                    }
                }
                if (!task)
                    break;
                Run(*task);
                ran = true;
            }
            // What the tasks built (a parsed node list, a reply) is freed by now; the
            // memory goes back to the system instead of staying with this worker's heap.
            if (ran)
                platform::ReturnFreeHeap();
            if (stop_.load())
                return;
        }
    }

    static void Run(AsynTask& task)
    {
        // A task handles its own failures; one that escapes is reported and the worker
        // goes on, so one bad task cannot take the process down.
        try {
            task.callable(task.argument);
        } catch (...) {
            ReportCaughtException("AsynTaskHandle", __LINE__, false);
        }
    }

    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
    uint32_t count_;
    BoundedSemaphore wakeUp_;
    std::mutex listLock_;
    std::list<std::unique_ptr<AsynTask>> tasks_;
};

using TaskPool = AsynTaskHandle<int64_t>;
