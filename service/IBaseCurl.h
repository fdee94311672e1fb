#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "service/HostRecord.h"
#include "service/SessionLock.h"

namespace service {

// What a service operation gives: a reply came, or it failed (445 and 446 apart).
enum RequestResult : uint8_t {
    kRequestFailed = 1,
    kReplyReceived = 2,
    kRefused445 = 5,
    kRefused446 = 6,
};

// The client of the subscription service. Operations put a non-empty reply body into
// `reply` and give kReplyReceived; otherwise `reply` stays as it was.
//
// One client serves every service worker, and its last error text and last status
// describe its most recent request: a caller holds Session() across an operation and
// the reads that follow it, so neither another request nor its outcome can come between.
// Sessions are granted in the order they are asked for; the pause after a failed request
// comes when the caller lets go of its session, so it keeps no one else waiting.
class IBaseCurl {
public:
    virtual ~IBaseCurl() = default;
    virtual void SetHost(const char* host) = 0;
    virtual bool Download(std::string url) = 0;
    virtual void SetHostList(std::vector<HostRecord> hosts) = 0;
    virtual RequestResult Login(const char* email, const char* password, std::string& reply) = 0;
    virtual RequestResult Register(const char* email, const char* password, std::string& reply) = 0;
    virtual RequestResult GetSysConfig(std::string& reply) = 0;
    virtual RequestResult GetConfigWithCredentials(const char* email, const char* password, std::string& reply) = 0;
    virtual RequestResult GetNodes(std::string& reply) = 0;
    virtual RequestResult AuthUser(std::string& reply) = 0;
    virtual RequestResult Refresh(std::string& reply) = 0;
    virtual RequestResult CheckVersion(std::string& reply) = 0;
    virtual std::string LastErrorTextA() const = 0;
    virtual std::u16string LastErrorText() const = 0;
    virtual int32_t LastHttpStatus() const = 0;

    // Held by a caller across one operation and the reads of its outcome.
    virtual std::unique_lock<SessionLock> Session() = 0;
    // Ends the request in flight and refuses every later one: teardown.
    virtual void Abort() = 0;
};

} // namespace service
