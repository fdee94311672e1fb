#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace velmor::standin {

// One thread per proxied connection, joined when it ends or at shutdown. Connections
// outlive the listener that accepted them, as in a core of the family.
class SessionPool final {
public:
    explicit SessionPool(size_t limit) : limit_(limit) {}
    ~SessionPool();
    SessionPool(const SessionPool&) = delete;
    SessionPool& operator=(const SessionPool&) = delete;

    // False when the pool is full or closed; the work is then not run.
    bool spawn(std::function<void()> work);
    // Refuses new work and joins every thread; the sessions end on their own stop signal.
    void close();

private:
    struct Session {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> finished;
    };
    void reapLocked();

    std::mutex mutex_;
    std::list<Session> sessions_;
    bool closed_ = false;
    size_t limit_;
};

} // namespace velmor::standin
