/*
 * Tickets make the hand-over first come, first served: lock draws the next number and sleeps until
 * serving_ reaches it, and only the outermost unlock advances serving_, wakes the waiters and then
 * runs the deferred work outside the mutex.
 */
#include "service/SessionLock.h"

namespace service {

void SessionLock::lock()
{
    std::unique_lock lock(mutex_);
    if (depth_ > 0 && holder_ == std::this_thread::get_id()) {
        ++depth_;
        return;
    }
    const uint64_t ticket = nextTicket_++;
    turn_.wait(lock, [&] { return serving_ == ticket; });
    holder_ = std::this_thread::get_id();
    depth_ = 1;
}

void SessionLock::unlock()
{
    std::function<void()> after;
    {
        std::lock_guard lock(mutex_);
        if (--depth_ > 0)
            return;
        holder_ = {};
        ++serving_;
        after = std::move(deferred_);
        deferred_ = nullptr;
    }
    // All waiters wake; only the one holding the new number goes on.
    turn_.notify_all();
    if (!after)
        return;
    try {
        after();
    } catch (...) {
        // Left-over work is a pause and a log line; a failure there changes no outcome.
    }
}

void SessionLock::Defer(std::function<void()> f)
{
    std::lock_guard lock(mutex_);
    deferred_ = std::move(f);
}

} // namespace service
