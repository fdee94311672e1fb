#pragma once

#include <nlohmann/json.hpp>

#include <deque>
#include <mutex>
#include <optional>
#include <string>

namespace velmor::testservice {

// One way of misbehaving, applied to the requests it matches. The actions combine: the
// delay comes first, then either the dropped connection, a streamed body (a gzip bomb or
// an endless body) or the reply, whose status, body or envelope members are replaced as
// given.
struct Fault {
    std::string path;                  // empty: every API path ("/api/...")
    std::optional<int> times;          // requests left; nullopt: until reset
    std::optional<int> status;
    int delayMs = 0;
    bool drop = false;                 // close the connection without an answer
    bool malformed = false;            // a truncated JSON body
    std::optional<std::string> body;   // this body as it stands
    std::optional<nlohmann::json> ret; // envelope members put into the normal reply
    std::optional<nlohmann::json> msg;
    std::optional<nlohmann::json> data;
    // A 200 reply whose gzip-encoded body is small on the wire and decodes to this many
    // bytes, made on the fly.
    std::optional<long long> bombBytes;
    bool endless = false;              // a 200 reply whose body never ends
    int chunkDelayMs = 0;              // the pause between two pieces of a streamed body

    bool streams() const { return bombBytes || endless; }
    bool matches(const std::string& requestPath) const;
};

// Reads a control body. A body may hold only "revoke_tokens", so the result is empty when
// no action is given; throws std::invalid_argument naming what is wrong.
std::optional<Fault> ParseFault(const nlohmann::json& control);

// The faults in force, taken in the order they were added: a request gets the first one
// that matches its path and still has requests left.
class FaultPlan final {
public:
    void add(Fault fault);
    std::optional<Fault> take(const std::string& path);
    void clear();

private:
    std::mutex mutex_;
    std::deque<Fault> faults_;
};

} // namespace velmor::testservice
