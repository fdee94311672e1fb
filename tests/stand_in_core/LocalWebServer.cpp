/*
 * Runs a cpp-httplib server on a loopback port chosen at bind time and serves its two routes on a
 * background thread. Both handlers record the request's target and lower-cased header names under
 * the mutex, and the accessors read them from the test thread. The constructor returns only once
 * the server reports running. The destructor stops the server before joining the thread.
 */
#include "LocalWebServer.h"

#include "ChildProcess.h"

#include <stdexcept>
#include <string>

#include <httplib.h>

namespace velmor::test {

namespace {

std::string Lower(std::string text)
{
    // Only ASCII capitals change, so bytes outside that range pass through as they are.
    for (auto& c : text)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return text;
}

} // namespace

LocalWebServer::LocalWebServer() : server_(std::make_unique<httplib::Server>())
{
    auto remember = [this](const httplib::Request& request) {
        std::lock_guard lock(mutex_);
        lastTarget_ = request.target;
        lastHeaders_.clear();
        for (const auto& [name, value] : request.headers)
            lastHeaders_ += "\n" + Lower(name);
    };
    server_->Get("/hello", [remember](const httplib::Request& request, httplib::Response& response) {
        remember(request);
        response.set_content("hello from the target", "text/plain");
    });
    server_->Post("/echo", [remember](const httplib::Request& request, httplib::Response& response) {
        remember(request);
        response.set_content("got: " + request.body, "text/plain");
    });
    int port = server_->bind_to_any_port("127.0.0.1");
    if (port <= 0)
        throw std::runtime_error("local web server cannot listen");
    port_ = static_cast<uint16_t>(port);
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    WaitFor([this] { return server_->is_running(); });
}

LocalWebServer::~LocalWebServer()
{
    server_->stop();
    thread_.join();
}

std::string LocalWebServer::lastTarget() const
{
    std::lock_guard lock(mutex_);
    return lastTarget_;
}

bool LocalWebServer::lastHadHeader(const std::string& name) const
{
    std::lock_guard lock(mutex_);
    // The appended newline closes the last name, and searching for "\nname\n" keeps "connection"
    // from matching inside "proxy-connection".
    return (lastHeaders_ + "\n").find("\n" + Lower(name) + "\n") != std::string::npos;
}

} // namespace velmor::test
