#pragma once

#include <cstdint>
#include <thread>

// A base for an object that runs its own work on a thread of its own.
class CThread {
public:
    CThread() = default;
    virtual ~CThread();
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

    virtual void Run() {}
    void Start();
    void Join();
    uint64_t GetThreadId() const;

private:
    bool flag_ = false;
    std::thread thread_;
};
