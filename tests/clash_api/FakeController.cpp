#include "FakeController.h"

#include <chrono>
#include <stdexcept>

#include <httplib.h>

FakeController::FakeController() : server_(std::make_unique<httplib::Server>())
{
    auto handle = [this](const httplib::Request& request, httplib::Response& response) {
        Request seen{request.method, request.target, request.body, request.get_header_value("Content-Type"),
                     request.get_header_value("Authorization"), request.has_header("Authorization")};
        std::lock_guard lock(mutex_);
        requests_.push_back(std::move(seen));
        // Keyed by request.path, which holds no query, so a request to /a?x=1 gets the answer set
        // for /a.
        auto it = answers_.find(request.path);
        if (it == answers_.end()) {
            response.status = 404;
            response.set_content(R"({"message":"resource not found"})", "application/json");
            return;
        }
        response.status = it->second.status;
        if (!it->second.body.empty())
            response.set_content(it->second.body, "application/json");
    };
    server_->Get(".*", handle);
    server_->Put(".*", handle);
    server_->Patch(".*", handle);
    server_->Post(".*", handle);

    const int port = server_->bind_to_any_port("127.0.0.1");
    if (port <= 0)
        throw std::runtime_error("fake controller: no port");
    port_ = static_cast<uint16_t>(port);
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // A stop before the loop runs would be lost.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!server_->is_running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeController::~FakeController()
{
    // stop comes first because listen_after_bind does not return until then, so a join alone would
    // block forever.
    server_->stop();
    thread_.join();
}

void FakeController::answer(const std::string& path, int status, std::string body)
{
    std::lock_guard lock(mutex_);
    answers_[path] = Answer{status, std::move(body)};
}

std::vector<FakeController::Request> FakeController::requests() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}
