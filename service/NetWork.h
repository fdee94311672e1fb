#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "service/IBaseCurl.h"
#include "service/http/HttpRequest.h"
#include "service/records/VersionInfo.h"

namespace service {

// The service client over HTTP: one reusable request object for every operation (its
// connections and cookies carry over), a fresh one for each endpoint of the probe.
class CNetWork final : public IBaseCurl {
public:
    static constexpr std::chrono::milliseconds kTimeout{15000};
    static constexpr std::chrono::milliseconds kRetryPause{3000};
    static constexpr size_t kPoolSize = 100;
    // The largest reply body taken, after decoding; a longer one fails the request.
    static constexpr size_t kMaxReplyBody = http::kDefaultMaxBody;

    CNetWork();
    ~CNetWork() override;

    void SetHost(const char* host) override;
    bool Download(std::string url) override;
    void SetHostList(std::vector<HostRecord> hosts) override;
    RequestResult Login(const char* email, const char* password, std::string& reply) override;
    RequestResult Register(const char* email, const char* password, std::string& reply) override;
    RequestResult GetSysConfig(std::string& reply) override;
    RequestResult GetConfigWithCredentials(const char* email, const char* password, std::string& reply) override;
    RequestResult GetNodes(std::string& reply) override;
    RequestResult AuthUser(std::string& reply) override;
    RequestResult Refresh(std::string& reply) override;
    RequestResult CheckVersion(std::string& reply) override;
    std::string LastErrorTextA() const override;
    std::u16string LastErrorText() const override;
    int32_t LastHttpStatus() const override;
    std::unique_lock<SessionLock> Session() override;
    void Abort() override;

    // The two request cores: the body of a 200 or 201 reply (also when empty), else empty
    // with the last status and error text set.
    std::string HttpGet(const std::string& path, const http::Fields& query, const std::string& token);
    std::string HttpPostForm(const std::string& path, const http::Fields& form, const std::string& token);
    // Makes the first endpoint of the host list that answers the version request with
    // exactly 200 the current host.
    void ProbeHosts();
    // The last error text for a transport error; it replaces the stored one.
    std::string ErrorText(const http::HttpError& error);

    // A pool of spare request objects; nothing in the program draws on it.
    void FillSessionPool();
    std::shared_ptr<http::HttpRequest> TakeSession();
    void ReturnSession(std::shared_ptr<http::HttpRequest> session);
    std::string HttpGetWithRetries(const std::string& path, const http::Fields& query, const std::string& token);

    std::string CurrentHost() const;
    bool IsSecure() const;
    // The pause after a failed GET, the time-out of a request and the bound on a reply body:
    // the program keeps the constants above; tests shorten the first two and lower the
    // bound (a smaller body then shows what a longer one would).
    struct Limits {
        std::chrono::milliseconds retryPause = kRetryPause;
        std::chrono::milliseconds timeout = kTimeout;
        size_t maxReplyBody = kMaxReplyBody;
    };
    void SetLimits(const Limits& limits) { limits_ = limits; }

private:
    enum class Method { Get, PostForm };
    std::string Core(Method method, const std::string& path, const http::Fields& pairs, const std::string& token);
    RequestResult Deliver(const std::string& body, std::string& reply, bool tellRefusals);
    std::string Url(const std::string& path) const;
    void Pause();

    std::mutex poolLock_;
    std::list<std::shared_ptr<http::HttpRequest>> pool_;
    http::HttpRequest request_;

    mutable std::mutex stateLock_; // guards the fields below against the UI thread's reads and writes
    std::string lastError_;
    bool secure_ = false;
    int32_t lastStatus_ = 0;
    std::string host_;
    std::vector<HostRecord> hosts_;
    http::HttpRequest* probeRequest_ = nullptr;

    SessionLock session_;
    std::atomic<bool> aborted_{false};
    std::mutex pauseLock_;
    std::condition_variable pauseWake_;
    Limits limits_;
};

} // namespace service
