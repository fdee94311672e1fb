/*
 * Runs an httplib server on a kernel-chosen loopback port on its own thread and keeps, under a
 * mutex, the requests its handlers record, since the server thread writes the list while the test
 * thread reads it. Start binds before listening, and the destructor stops the server and joins the
 * thread.
 */
#include "LoopbackServer.h"

#include "ChildProcess.h"

namespace velmor::test {

std::string SeenRequest::header(const std::string& name) const
{
    const auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
}

void Gate::Open()
{
    {
        std::lock_guard lock(mutex_);
        open_ = true;
    }
    // Notifying after the lock is released is fine: the flag, set under the lock, is what waiters
    // check.
    cv_.notify_all();
}

bool Gate::Wait(std::chrono::milliseconds bound)
{
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, bound, [this] { return open_; });
}

LoopbackServer::LoopbackServer(std::unique_ptr<httplib::Server> server, bool secure)
    : server_(std::move(server)), secure_(secure)
{
}

LoopbackServer::~LoopbackServer()
{
    server_->stop();
    if (thread_.joinable())
        thread_.join();
}

bool LoopbackServer::Start()
{
    port_ = server_->bind_to_any_port("127.0.0.1");
    // No thread starts on a failed bind, so the destructor skips the join.
    if (port_ <= 0)
        return false;
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    return WaitFor([this] { return server_->is_running(); });
}

std::string LoopbackServer::Url(const std::string& path) const
{
    return (secure_ ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port_) + path;
}

void LoopbackServer::Record(const httplib::Request& request)
{
    std::lock_guard lock(mutex_);
    seen_.push_back({request.method, request.target, request.body, request.headers, request.remote_port});
}

std::vector<SeenRequest> LoopbackServer::Seen() const
{
    std::lock_guard lock(mutex_);
    return seen_;
}

size_t LoopbackServer::Count() const
{
    std::lock_guard lock(mutex_);
    return seen_.size();
}

} // namespace velmor::test
