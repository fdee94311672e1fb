/*
 * Carries out the service operations over HTTP against one current host, chosen by probing the
 * host list with the version request. Each operation takes the session lock and calls Core, which
 * takes it again, builds the URL from host_ and secure_, and sends through the one reusable
 * request_. Core records the status and error text under stateLock_ for the caller to read within
 * its session, and Deliver turns the body into a reply or a RequestResult. Abort reaches both
 * request_ and a probe request in flight and wakes a pending pause, after which a probe stops at
 * its next check.
 */
#include "NetWork.h"

#include <fmt/format.h>

#include "app/App.h"
#include "app/Logger.h"
#include "platform/TextCodec.h"
#include "service/records/AccountInfo.h"

namespace service {

namespace {

constexpr char kVersionPath[] = "/api/client/v3/version";

http::Fields Headers(const std::string& token)
{
    // The bearer header is added only for a non-empty token, so login, register and the probe go
    // without one.
    http::Fields headers{{"accept", "application/json"}};
    if (!token.empty())
        headers.push_back({"Authorization", "bearer " + token});
    return headers;
}

http::TlsOptions Tls(bool secure)
{
    http::TlsOptions tls;
    // Only HTTPS endpoints ask for TLS 1.3 as the minimum; plain HTTP keeps the default options.
    tls.minimumTls13 = secure;
    return tls;
}

// The access token of the signed-in account, copied when an operation starts.
std::string AccessToken()
{
    CApp* app = CApp::getSingletonPtr();
    if (!app)
        return {};
    // Copied under the read lock, so a login writing a new token on another worker cannot change
    // it mid-copy; the request sends this copy.
    auto lock = app->ReadRecords();
    records::AccountInfo* account = app->GetAccountInfo();
    return account ? account->access_token : std::string();
}

http::Fields VersionQuery()
{
    // The client version is held as UTF-16 and is converted to UTF-8 for the query.
    return {{"tag", "win"}, {"appverion", platform::Utf16ToUtf8Lossy(records::kClientVersion)}};
}

} // namespace

CNetWork::CNetWork()
{
    FillSessionPool();
}

CNetWork::~CNetWork() = default;

void CNetWork::SetHost(const char* host)
{
    std::lock_guard lock(stateLock_);
    // A null host empties it, and URLs built afterwards have nothing between scheme and path.
    host_ = host ? host : "";
}

bool CNetWork::Download(std::string)
{
    return false;
}

void CNetWork::SetHostList(std::vector<HostRecord> hosts)
{
    std::lock_guard lock(stateLock_);
    hosts_ = std::move(hosts);
}

std::string CNetWork::CurrentHost() const
{
    std::lock_guard lock(stateLock_);
    return host_;
}

bool CNetWork::IsSecure() const
{
    std::lock_guard lock(stateLock_);
    return secure_;
}

std::string CNetWork::LastErrorTextA() const
{
    std::lock_guard lock(stateLock_);
    return lastError_;
}

std::u16string CNetWork::LastErrorText() const
{
    return platform::Utf8ToUtf16Lossy(LastErrorTextA());
}

int32_t CNetWork::LastHttpStatus() const
{
    std::lock_guard lock(stateLock_);
    return lastStatus_;
}

std::unique_lock<SessionLock> CNetWork::Session()
{
    // The same thread takes this again at each level: a task in CManageNetWork, the operation,
    // then Core or ProbeHosts.
    return std::unique_lock(session_);
}

void CNetWork::Abort()
{
    // Set before aborting, so a probe loop or a probe request published next sees it.
    aborted_.store(true);
    request_.Abort();
    {
        std::lock_guard lock(stateLock_);
        if (probeRequest_)
            probeRequest_->Abort();
    }
    // Notifying under pauseLock_ means a Pause that has checked aborted_ but not yet begun waiting
    // cannot miss the wake.
    std::lock_guard lock(pauseLock_);
    pauseWake_.notify_all();
}

std::string CNetWork::Url(const std::string& path) const
{
    std::lock_guard lock(stateLock_);
    return fmt::format("{0}{1}{2}", secure_ ? "https://" : "http://", host_, path);
}

std::string CNetWork::ErrorText(const http::HttpError& error)
{
    std::string text;
    // Codes 3, 6, 7 and 28 get fixed short texts, and 35 gets a fixed text with the message logged
    // only at debug level; any other code keeps the error's own message.
    switch (error.curlCode) {
    case 7: text = "connection url falure"; break;
    case 6: text = "host resolution"; break;
    case 3: text = "url host invalid"; break;
    case 28: text = "url timeout"; break;
    case 35:
        text = "ssl error ";
        LogDebug("ssl error :  " + error.message);
        break;
    default: text = error.message; break;
    }
    std::lock_guard lock(stateLock_);
    lastError_ = text;
    return text;
}

void CNetWork::Pause()
{
    std::unique_lock lock(pauseLock_);
    // Returns after retryPause (3000 ms by default) or as soon as Abort sets aborted_, whichever
    // comes first.
    pauseWake_.wait_for(lock, limits_.retryPause, [this] { return aborted_.load(); });
}

std::string CNetWork::Core(Method method, const std::string& path, const http::Fields& pairs, const std::string& token)
{
    auto session = Session();
    http::HttpParams params;
    params.url = Url(path);
    params.headers = Headers(token);
    params.tls = Tls(IsSecure());
    params.timeout = limits_.timeout;
    params.maxBody = limits_.maxReplyBody;
    if (method == Method::Get) {
        LogDebug("当前访问的url:  " + params.url);
        // Only GET sends the pairs as a query; a POST puts them in the form body, so they never
        // appear in params.url or its logs.
        params.query = pairs;
    }

    http::HttpReply reply;
    // A POST with no form fields is sent as a GET instead.
    if (method == Method::PostForm && !pairs.empty())
        reply = request_.PostForm(params, pairs);
    else
        reply = request_.Get(params);

    {
        std::lock_guard lock(stateLock_);
        lastStatus_ = reply.status;
    }
    // Only 200 and 201 count; any other status, even 204, takes the error path with its status
    // line as the error text.
    if (reply.error.ok() && (reply.status == 200 || reply.status == 201))
        return reply.body;

    // The URL without its query: a query may hold the password.
    if (reply.error.kind == http::ErrorKind::BodyTooLarge)
        LogError("reply of " + params.url + " is larger than " + std::to_string(limits_.maxReplyBody >> 20) +
              " MiB after decoding; the request failed");
    if (!reply.error.ok() && !reply.error.message.empty()) {
        ErrorText(reply.error);
    } else {
        // Otherwise the status line becomes the error text, trimmed of trailing spaces and line
        // ends, so "HTTP/1.1 404 Not Found\r\n" becomes "HTTP/1.1 404 Not Found".
        std::string line = reply.statusLine;
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\n'))
            line.pop_back();
        std::lock_guard lock(stateLock_);
        lastError_ = line;
    }
    if (method == Method::Get) {
        // After the caller's session: the pause keeps only the caller waiting.
        session_.Defer([this] {
            Pause();
            LogInfo("get 重试0次数");
        });
    } else {
        // A failed POST gets no pause.
        LogInfo("重试1次数");
    }
    return {};
}

std::string CNetWork::HttpGet(const std::string& path, const http::Fields& query, const std::string& token)
{
    return Core(Method::Get, path, query, token);
}

std::string CNetWork::HttpPostForm(const std::string& path, const http::Fields& form, const std::string& token)
{
    return Core(Method::PostForm, path, form, token);
}

void CNetWork::ProbeHosts()
{
    auto session = Session();
    // Copied so that SetHostList can run during the probe without changing the list being walked.
    std::vector<HostRecord> hosts;
    {
        std::lock_guard lock(stateLock_);
        hosts = hosts_;
    }
    const http::Fields headers = Headers({});
    const http::Fields query = VersionQuery();
    for (const HostRecord& entry : hosts) {
        if (aborted_.load())
            return;
        {
            std::lock_guard lock(stateLock_);
            // Set before the request because Url() uses it for the operations that follow, so a
            // winning entry leaves it matching that host.
            secure_ = entry.secure;
        }
        LogDebug("当前访问的域名" + entry.host);
        http::HttpParams params;
        params.url = std::string(entry.secure ? "https://" : "http://") + entry.host + kVersionPath;
        LogDebug("当前访问的url:  " + params.url);
        params.headers = headers;
        params.query = query;
        params.tls = Tls(entry.secure);
        params.timeout = limits_.timeout;

        // A new request object for each endpoint, so connections and cookies from one endpoint do
        // not carry over to the next.
        http::HttpRequest fresh;
        {
            std::lock_guard lock(stateLock_);
            // Published so that Abort can abort this request; it is cleared before fresh leaves
            // scope.
            probeRequest_ = &fresh;
        }
        // Covers an Abort that ran after the check at the top of the loop but before fresh was
        // published, which would otherwise not reach this request.
        if (aborted_.load())
            fresh.Abort();
        http::HttpReply reply = fresh.Get(params);
        {
            std::lock_guard lock(stateLock_);
            probeRequest_ = nullptr;
        }
        if (reply.error.ok() && reply.status == 200) {
            std::lock_guard lock(stateLock_);
            // Later entries are not tried after a 200; when no entry answers, host_ keeps its
            // earlier value.
            if (host_ != entry.host) {
                host_ = entry.host;
                LogDebug(platform::Utf16ToUtf8Lossy(entry.label));
            }
            return;
        }
    }
}

RequestResult CNetWork::Deliver(const std::string& body, std::string& reply, bool tellRefusals)
{
    if (!body.empty()) {
        // A body whose first byte is NUL gives an empty reply that still returns kReplyReceived.
        reply.assign(body.c_str()); // up to the first NUL byte
        return kReplyReceived;
    }
    // Only login, register and the two config requests tell 445 and 446 apart; for the other
    // operations those statuses give kRequestFailed.
    if (tellRefusals) {
        int32_t status = LastHttpStatus();
        if (status == 445)
            return kRefused445;
        if (status == 446)
            return kRefused446;
    }
    return kRequestFailed;
}

RequestResult CNetWork::Login(const char* email, const char* password, std::string& reply)
{
    auto session = Session();
    // Login and register send no token, since the account has none until their reply is read.
    return Deliver(HttpPostForm("/api/client/v3/login", {{"email", email}, {"password", password}}, {}), reply, true);
}

RequestResult CNetWork::Register(const char* email, const char* password, std::string& reply)
{
    auto session = Session();
    return Deliver(HttpPostForm("/api/client/v2/register", {{"username", ""}, {"email", email}, {"password", password}}, {}),
        reply, true);
}

RequestResult CNetWork::GetSysConfig(std::string& reply)
{
    auto session = Session();
    // Probes under the same session, so the config request goes to the host just chosen.
    ProbeHosts();
    return Deliver(HttpGet("/api/client/v3/getconfig", {}, {}), reply, true);
}

RequestResult CNetWork::GetConfigWithCredentials(const char* email, const char* password, std::string& reply)
{
    auto session = Session();
    return Deliver(HttpGet("/api/client/v3/getconfig", {{"email", email}, {"password", password}}, {}), reply, true);
}

RequestResult CNetWork::GetNodes(std::string& reply)
{
    auto session = Session();
    return Deliver(HttpGet("/api/client/v4/nodes", {{"vless", "1"}}, AccessToken()), reply, false);
}

RequestResult CNetWork::AuthUser(std::string& reply)
{
    auto session = Session();
    return Deliver(HttpGet("/api/client/v3/authUser", {}, AccessToken()), reply, false);
}

RequestResult CNetWork::Refresh(std::string& reply)
{
    auto session = Session();
    return Deliver(HttpGet("/api/client/v3/refresh", {}, AccessToken()), reply, false);
}

RequestResult CNetWork::CheckVersion(std::string& reply)
{
    auto session = Session();
    return Deliver(HttpGet(kVersionPath, VersionQuery(), AccessToken()), reply, false);
}

void CNetWork::FillSessionPool()
{
    std::lock_guard lock(poolLock_);
    for (size_t i = 0; i < kPoolSize; ++i)
        pool_.push_back(std::make_shared<http::HttpRequest>());
}

std::shared_ptr<http::HttpRequest> CNetWork::TakeSession()
{
    std::lock_guard lock(poolLock_);
    if (pool_.empty())
        return nullptr;
    auto session = pool_.front();
    pool_.pop_front();
    return session;
}

void CNetWork::ReturnSession(std::shared_ptr<http::HttpRequest> session)
{
    std::lock_guard lock(poolLock_);
    pool_.push_back(std::move(session));
}

std::string CNetWork::HttpGetWithRetries(const std::string& path, const http::Fields& query, const std::string& token)
{
    std::string body;
    for (int attempt = 0; attempt < 3 && body.empty(); ++attempt)
        body = HttpGet(path, query, token);
    return body;
}

} // namespace service
