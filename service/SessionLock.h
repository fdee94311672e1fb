#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace service {

// The service client's session: one holder at a time, re-entrant for its holder, and
// handed on in the order it was asked for, so a thread that lets go and asks again at
// once queues behind those already waiting instead of starving them. Work a holder
// leaves for later (the pause after a failed request) runs when its outermost hold ends,
// outside the session: the next holder goes on meanwhile.
class SessionLock final {
public:
    void lock();
    void unlock();
    // Called by the holder: runs f on its thread once its outermost hold has ended.
    void Defer(std::function<void()> f);

private:
    std::mutex mutex_;
    std::condition_variable turn_;
    uint64_t nextTicket_ = 0;
    uint64_t serving_ = 0;
    std::thread::id holder_;
    int depth_ = 0;
    std::function<void()> deferred_;
};

} // namespace service
