#pragma once

#include "TestService.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <string>

namespace velmor::test {

struct ApiReply {
    bool answered = false; // false: the connection ended without an HTTP reply
    int status = 0;
    std::string body;

    // The body as JSON; discarded when it is not JSON.
    nlohmann::json json() const;
};

// Requests to the test service written out by hand, so the tests control the exact target,
// headers and body that go over the wire.
class ApiClient final {
public:
    explicit ApiClient(const TestService& service, std::chrono::seconds readTimeout = std::chrono::seconds(30));

    // target: path with its raw query; authorization: the whole header value, none when empty.
    ApiReply get(const std::string& target, const std::string& authorization = std::string()) const;
    ApiReply postForm(const std::string& path, const std::string& body) const;
    // Logs in and returns the access token; fails the test when the login is refused.
    std::string login(const std::string& email, const std::string& password) const;

private:
    std::string base_;
    std::chrono::seconds readTimeout_;
};

// "email=…&password=…" with the values percent-encoded, as the client sends its forms.
std::string FormOf(const std::string& email, const std::string& password);

} // namespace velmor::test
