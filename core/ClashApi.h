#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "core/ClashRecords.h"

namespace http {
struct HttpReply;
}

// The client of the proxy core's REST controller on 127.0.0.1. Every call builds its own
// request, so calls may run on several threads at once; the object itself never changes
// after construction.
//
// Every request carries "Authorization: Bearer <secret>" (the secret the configuration
// writer put into the core's files) and ends after a total time-out: a core that does not
// answer is a failed request, not a blocked worker. The secret is never logged.
class ClashApi final {
public:
    static constexpr std::chrono::milliseconds kRequestTimeout{10000};
    // Where the core measures a proxy's delay: plain HTTP, an empty 204 answer.
    static constexpr const char* kLatencyTestUrl = "http://www.gstatic.com/generate_204";

    // What tests may change; the program uses the defaults.
    struct Tuning {
        std::chrono::milliseconds timeout = kRequestTimeout;
        std::string latencyTestUrl = kLatencyTestUrl;
    };

    // secret: empty sends no Authorization header (a core started without a secret).
    ClashApi(int32_t controllerPort, std::string secret);
    ClashApi(int32_t controllerPort, std::string secret, Tuning tuning);

    // PUT /configs {"path"}: true on 204. Never throws: a failure of any kind is false, an
    // exception also a failure report; a core that does not answer is false without one.
    bool ReloadConfig(const std::u16string& path) const;
    // PUT /proxies/Proxy {"name"}: true on 204. Never throws and never reports; a name that
    // is not valid UTF-8 is false without a request.
    bool SelectProxy(const std::string& name) const;

    // The reads throw: a status other than 200 as a failure report (0x80190001), a reply
    // that cannot be read as the JSON library's exception.
    std::string GetVersion() const;
    CoreConfigs GetConfigs() const;
    CoreProxies GetProxies() const;
    // The delay the core measured through the named proxy (ms), with a 5000 ms limit. The
    // name goes into the path percent-encoded, as one segment whatever it holds.
    uint16_t GetDelay(const std::string& name) const;

    // PATCH /configs with one member: true on 204. Exceptions pass to the caller.
    bool SetMode(CoreMode mode) const;
    bool SetLogLevel(CoreLogLevel level) const;
    bool SetAllowLan(bool allow) const;

private:
    enum class Method { Get, Put, Patch };
    // One request on a request object of its own; body null for a GET.
    http::HttpReply Send(Method method, const std::string& path, const std::string* body) const;
    // The body of a GET answered with 200; any other status raises the report of line.
    std::string ReadOk(const std::string& path, int line) const;

    const std::string baseUrl_;
    const std::string secret_;
    const Tuning tuning_;
};
