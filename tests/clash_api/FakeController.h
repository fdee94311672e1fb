#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

// A controller on 127.0.0.1 that answers what the test sets, for replies the stand-in core
// never gives (odd JSON, unexpected statuses), and keeps every request it got.
class FakeController final {
public:
    struct Request {
        std::string method;
        std::string target;          // as sent, undecoded: path and query
        std::string body;
        std::string contentType;
        std::string authorization;   // empty when the request had none
        bool hasAuthorization = false;
    };

    FakeController();
    ~FakeController();
    FakeController(const FakeController&) = delete;
    FakeController& operator=(const FakeController&) = delete;

    uint16_t port() const { return port_; }
    // The answer to every request whose path (without query) is path; 404 otherwise.
    void answer(const std::string& path, int status, std::string body = {});
    std::vector<Request> requests() const;

private:
    struct Answer {
        int status;
        std::string body;
    };

    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    uint16_t port_ = 0;
    mutable std::mutex mutex_;
    std::map<std::string, Answer> answers_;
    std::vector<Request> requests_;
};
