#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

namespace velmor::test {

// A request as the server saw it on the wire.
struct SeenRequest {
    std::string method;
    std::string target;  // path and query exactly as sent
    std::string body;
    httplib::Headers headers;
    int remotePort = 0;

    std::string header(const std::string& name) const;
    bool has(const std::string& name) const { return headers.count(name) != 0; }
};

// A latch the handlers of slow endpoints wait on until the test opens it.
class Gate final {
public:
    void Open();
    // True when opened within the bound.
    bool Wait(std::chrono::milliseconds bound = std::chrono::seconds(60));

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool open_ = false;
};

// An httplib server on 127.0.0.1 with a kernel-chosen port, run on its own thread.
// Handlers call Record to let the test see what arrived.
class LoopbackServer final {
public:
    explicit LoopbackServer(std::unique_ptr<httplib::Server> server = std::make_unique<httplib::Server>(),
        bool secure = false);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    httplib::Server& server() { return *server_; }
    // Binds and starts serving; the handlers must be set before.
    bool Start();
    std::string Url(const std::string& path) const;

    void Record(const httplib::Request& request);
    std::vector<SeenRequest> Seen() const;
    size_t Count() const;

private:
    std::unique_ptr<httplib::Server> server_;
    bool secure_;
    int port_ = -1;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<SeenRequest> seen_;
};

} // namespace velmor::test
