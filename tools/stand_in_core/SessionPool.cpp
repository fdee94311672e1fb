/*
 * Runs each piece of work on its own thread and tracks it with a shared finished flag. Spawn joins
 * and drops threads whose flag is set before it checks the limit, so the limit counts sessions
 * still running. Close swaps the list out under the lock and joins the threads outside it.
 */
#include "SessionPool.h"

namespace velmor::standin {

SessionPool::~SessionPool()
{
    close();
}

bool SessionPool::spawn(std::function<void()> work)
{
    std::lock_guard lock(mutex_);
    reapLocked();
    if (closed_ || sessions_.size() >= limit_)
        return false;
    auto finished = std::make_shared<std::atomic<bool>>(false);
    sessions_.push_back({std::thread([work = std::move(work), finished] {
                             work();
                             finished->store(true);
                         }),
                         finished});
    return true;
}

void SessionPool::close()
{
    std::list<Session> sessions;
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        sessions.swap(sessions_);
    }
    for (auto& s : sessions)
        s.thread.join();
}

void SessionPool::reapLocked()
{
    for (auto it = sessions_.begin(); it != sessions_.end();) {
        if (it->finished->load()) {
            it->thread.join();
            it = sessions_.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace velmor::standin
