#pragma once

#include "ChildProcess.h"
#include "TempDir.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmor::test {

// The test subscription service (bin/velmor_test_service) as a real process on a free
// port of 127.0.0.1, with its control requests at hand. Throws std::runtime_error when the
// service does not come up; ends it with SIGTERM on destruction.
class TestService final {
public:
    // extraArgs go after the service's own port options, e.g. {"--fixture", path},
    // {"--fault", R"({"status":445})"} or {"--cert", cert, "--key", key}.
    explicit TestService(std::vector<std::string> extraArgs = {});
    ~TestService();
    TestService(const TestService&) = delete;
    TestService& operator=(const TestService&) = delete;

    uint16_t port() const { return port_; }
    // "http://127.0.0.1:<port>" ("https://" when started with --cert).
    std::string baseUrl() const;
    // "127.0.0.1:<port>", the form of a host entry of the client.
    std::string hostSpec() const;

    // POST /__control with this JSON text; true when the service accepted it.
    bool control(const std::string& json);
    // GET /__requests: the JSON text of the API requests received since the last reset.
    std::string requests();
    // POST /__reset: clears the faults and the request log.
    bool reset();

    // SIGTERM and wait; the exit code, or nullopt when it did not end within the bound.
    std::optional<int> stop();
    ChildProcess& process() { return *child_; }

private:
    // One request on a fresh connection; status 0 when no answer came.
    int call(const std::string& method, const std::string& path, const std::string& body, std::string* reply);

    bool secure_ = false;
    TempDir dir_;
    std::unique_ptr<ChildProcess> child_;
    uint16_t port_ = 0;
};

} // namespace velmor::test
