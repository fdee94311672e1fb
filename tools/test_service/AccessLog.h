#pragma once

#include <cstdio>
#include <mutex>
#include <string>

namespace velmor::testservice {

// The --log file: time, method, path and outcome of each request. Never the query, the
// body or the headers, which carry passwords and tokens.
class AccessLog final {
public:
    AccessLog() = default;
    ~AccessLog();
    AccessLog(const AccessLog&) = delete;
    AccessLog& operator=(const AccessLog&) = delete;

    // False when the file cannot be opened for appending.
    bool open(const std::string& path);
    void write(const std::string& method, const std::string& path, const std::string& outcome);

private:
    std::mutex mutex_;
    std::FILE* file_ = nullptr;
};

} // namespace velmor::testservice
