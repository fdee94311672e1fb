#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace velmor::test {

// A web server on 127.0.0.1 (port picked by the kernel) as the target behind the proxies:
// GET /hello answers "hello from the target"; POST /echo answers the body it got; every
// request's target and headers are kept for the test to look at.
class LocalWebServer final {
public:
    LocalWebServer();
    ~LocalWebServer();
    LocalWebServer(const LocalWebServer&) = delete;
    LocalWebServer& operator=(const LocalWebServer&) = delete;

    uint16_t port() const { return port_; }
    // Path and query of the last request, and whether it carried the header.
    std::string lastTarget() const;
    bool lastHadHeader(const std::string& name) const;

private:
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    uint16_t port_ = 0;
    mutable std::mutex mutex_;
    std::string lastTarget_;
    std::string lastHeaders_;
};

} // namespace velmor::test
