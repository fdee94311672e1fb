/*
 * Sends requests to the test service's API, each on a new httplib client that does not verify the
 * certificate and uses the configured read timeout. ToReply turns each result into an ApiReply,
 * where answered stays false when no answer came. login posts the form that FormOf builds and
 * pulls out the access token, recording gtest failures along the way instead of stopping.
 */
#include "ApiClient.h"

#include <gtest/gtest.h>
#include <httplib.h>

namespace velmor::test {

namespace {

std::string Encode(const std::string& text)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        // RFC 3986 unreserved characters pass through and every other byte becomes "%XX" in
        // upper-case hex: '@' (0x40) gives "%40" and a space gives "%20".
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(digits[c >> 4]);
            out.push_back(digits[c & 15]);
        }
    }
    return out;
}

ApiReply ToReply(const httplib::Result& result)
{
    ApiReply reply;
    // With no answer, every field except answered keeps its default.
    if (!result)
        return reply;
    reply.answered = true;
    reply.status = result->status;
    reply.body = result->body;
    return reply;
}

} // namespace

nlohmann::json ApiReply::json() const
{
    // Exceptions are off, so text that is not JSON gives a discarded value rather than throwing,
    // and callers see is_object() as false.
    return nlohmann::json::parse(body, nullptr, false);
}

ApiClient::ApiClient(const TestService& service, std::chrono::seconds readTimeout)
    : base_(service.baseUrl()), readTimeout_(readTimeout)
{
}

ApiReply ApiClient::get(const std::string& target, const std::string& authorization) const
{
    httplib::Client client(base_);
    client.enable_server_certificate_verification(false);
    client.set_read_timeout(readTimeout_);
    httplib::Headers headers = {{"accept", "application/json"}};
    // An empty authorization sends no Authorization header at all.
    if (!authorization.empty())
        headers.emplace("Authorization", authorization);
    return ToReply(client.Get(target, headers));
}

ApiReply ApiClient::postForm(const std::string& path, const std::string& body) const
{
    httplib::Client client(base_);
    client.enable_server_certificate_verification(false);
    client.set_read_timeout(readTimeout_);
    httplib::Headers headers = {{"accept", "application/json"}};
    return ToReply(client.Post(path, headers, body, "application/x-www-form-urlencoded"));
}

std::string ApiClient::login(const std::string& email, const std::string& password) const
{
    ApiReply reply = postForm("/api/client/v3/login", FormOf(email, password));
    nlohmann::json body = reply.json();
    // These are expectations, not assertions, so the test goes on and receives an empty token when
    // the reply holds none.
    EXPECT_EQ(reply.status, 200);
    EXPECT_TRUE(body.is_object() && body.value("ret", 0) == 1) << reply.body;
    if (!body.is_object() || !body.contains("data") || !body["data"].value("access_token", nlohmann::json()).is_string())
        return std::string();
    return body["data"]["access_token"].get<std::string>();
}

std::string FormOf(const std::string& email, const std::string& password)
{
    return "email=" + Encode(email) + "&password=" + Encode(password);
}

} // namespace velmor::test
