#pragma once

#include <nlohmann/json.hpp>

#include <mutex>
#include <string>
#include <vector>

namespace velmor::testservice {

// A request as it came over the wire, kept so tests can check what the client sent.
struct RecordedRequest {
    std::string method;
    std::string path;          // raw, as in the request line
    std::string query;         // raw, without "?"; empty when there is none
    nlohmann::json params;     // the query decoded
    nlohmann::json headers;    // lower-case names; repeated headers joined by ", "
    std::string body;          // raw
    nlohmann::json form;       // the body decoded when it is url-encoded form data
};

class RequestLog final {
public:
    void add(RecordedRequest request);
    nlohmann::json toJson() const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<RecordedRequest> requests_;
};

} // namespace velmor::testservice
