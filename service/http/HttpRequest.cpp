#include "service/http/HttpRequest.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <new>
#include <string>

#include "service/http/CurlErrors.h"
#include "service/http/CurlLibrary.h"
#include "service/http/UrlEncoding.h"

namespace http {

namespace {

constexpr long kMaxRedirects = 50;
// The longest a wait for socket activity lasts before the abort flag is looked at again;
// Abort also wakes the wait, so this only bounds a missed wake-up.
constexpr int kPollMs = 1000;

const std::string& UserAgent(const CurlLibrary& curl)
{
    static const std::string agent = std::string("curl/") + curl.curl_version_info(CURLVERSION_NOW)->version;
    return agent;
}

bool IsSecureUrl(std::string_view url)
{
    constexpr std::string_view kHttps = "https://";
    if (url.size() < kHttps.size())
        return false;
    for (size_t i = 0; i < kHttps.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(url[i])) != kHttps[i])
            return false;
    }
    return true;
}

// libcurl reads "http:///path" as the host "path" and guesses a scheme when none is
// given; a URL built with an empty host must fail here instead of reaching some server.
bool HasSchemeAndHost(std::string_view url)
{
    const size_t scheme = url.find("://");
    if (scheme == std::string_view::npos || scheme == 0)
        return false;
    std::string_view authority = url.substr(scheme + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (const size_t at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    const std::string_view host = authority.starts_with('[') ? authority : authority.substr(0, authority.find(':'));
    return !host.empty();
}

bool HasLineBreakOrNul(std::string_view text)
{
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// A header name is an HTTP token; a value holds no line break, so that nothing in it
// can start a header of its own.
bool IsValidHeader(const Field& header)
{
    if (header.name.empty() || HasLineBreakOrNul(header.value))
        return false;
    for (const char c : header.name) {
        const auto b = static_cast<unsigned char>(c);
        if (b <= 0x20 || b >= 0x7F || c == ':' || c == ';')
            return false;
    }
    return true;
}

std::string_view TrimEnd(std::string_view text)
{
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

class HeaderList final {
public:
    explicit HeaderList(const CurlLibrary& curl) : curl_(curl) {}
    ~HeaderList() { curl_.curl_slist_free_all(list_); }
    HeaderList(const HeaderList&) = delete;
    HeaderList& operator=(const HeaderList&) = delete;

    bool Append(const std::string& line)
    {
        curl_slist* grown = curl_.curl_slist_append(list_, line.c_str());
        if (grown == nullptr)
            return false;
        list_ = grown;
        return true;
    }
    curl_slist* get() const { return list_; }

private:
    const CurlLibrary& curl_;
    curl_slist* list_ = nullptr;
};

HttpReply Failure(ErrorKind kind, int curlCode, std::string message)
{
    HttpReply reply;
    reply.error = HttpError{kind, curlCode, std::move(message)};
    return reply;
}

} // namespace

struct HttpRequest::Transfer {
    const CurlLibrary* curl = nullptr;  // set with the handles
    CURL* easy = nullptr;
    CURLM* multi = nullptr;
    const std::atomic<bool>* aborted = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    std::string body;
    std::string statusLine;
    std::string defaultCaFile;  // libcurl's built-in trust store, restored after a caFile
    size_t maxBody = kDefaultMaxBody;
    bool bodyTooLarge = false;
    // Set when a callback caught an exception; a fixed text, since nothing may be
    // allocated to describe a failed allocation.
    const char* callbackFailure = nullptr;

    // Nothing may leave a callback through libcurl's C frames: an exception there would
    // leave the easy handle attached to the multi handle and every later request broken.
    // The callbacks catch everything, and a refused write ends the transfer.
    template <class F>
    size_t Guarded(size_t accepted, F&& f) noexcept
    {
        try {
            f();
            return accepted;
        } catch (const std::bad_alloc&) {
            callbackFailure = "out of memory while receiving the reply";
        } catch (...) {
            callbackFailure = "failure while receiving the reply";
        }
        return 0;
    }

    static size_t OnBody(char* data, size_t size, size_t count, void* user) noexcept
    {
        auto* self = static_cast<Transfer*>(user);
        const size_t length = size * count;
        if (length > self->maxBody - std::min(self->body.size(), self->maxBody)) {
            self->bodyTooLarge = true;
            return 0;
        }
        return self->Guarded(length, [&] { self->body.append(data, length); });
    }

    static size_t OnHeader(char* data, size_t size, size_t count, void* user) noexcept
    {
        auto* self = static_cast<Transfer*>(user);
        const std::string_view line(data, size * count);
        // Every reply head (a redirect, a 100 Continue, the final one) starts with its
        // status line; the last one wins.
        return self->Guarded(line.size(), [&] {
            if (line.starts_with("HTTP/"))
                self->statusLine.assign(TrimEnd(line));
        });
    }

    static int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) noexcept
    {
        const auto* self = static_cast<const Transfer*>(user);
        return self->aborted->load() ? 1 : 0;
    }

    // Runs the prepared easy handle on the multi handle, so that Abort can wake the wait.
    CURLcode Run()
    {
        if (curl->curl_multi_add_handle(multi, easy) != CURLM_OK)
            return CURLE_OUT_OF_MEMORY;
        CURLcode result = CURLE_OK;
        bool done = false;
        while (!done) {
            int running = 0;
            if (curl->curl_multi_perform(multi, &running) != CURLM_OK) {
                result = CURLE_OUT_OF_MEMORY;
                break;
            }
            int left = 0;
            while (CURLMsg* msg = curl->curl_multi_info_read(multi, &left)) {
                if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy) {
                    result = msg->data.result;
                    done = true;
                }
            }
            if (done)
                break;
            if (running == 0) {
                // Cannot happen with one handle that has not reported its end; refuse
                // to spin if it ever does.
                result = CURLE_RECV_ERROR;
                break;
            }
            if (aborted->load()) {
                result = CURLE_ABORTED_BY_CALLBACK;
                break;
            }
            if (curl->curl_multi_poll(multi, nullptr, 0, kPollMs, nullptr) != CURLM_OK) {
                result = CURLE_OUT_OF_MEMORY;
                break;
            }
        }
        curl->curl_multi_remove_handle(multi, easy);
        return result;
    }
};

HttpRequest::HttpRequest() : transfer_(std::make_unique<Transfer>())
{
    transfer_->aborted = &aborted_;
}

HttpRequest::~HttpRequest()
{
    // Handles exist only once libcurl does.
    if (const CurlLibrary* curl = transfer_->curl) {
        curl->curl_easy_cleanup(transfer_->easy);
        curl->curl_multi_cleanup(transfer_->multi);
    }
}

bool HttpRequest::OpenHandles(HttpError& error)
{
    Transfer& t = *transfer_;
    if (t.easy != nullptr)
        return true;
    std::string loadError;
    const CurlLibrary* curl = Curl(loadError);
    if (curl == nullptr) {
        error = HttpError{ErrorKind::Other, CURLE_FAILED_INIT, std::move(loadError)};
        return false;
    }
    CURL* e = curl->curl_easy_init();
    CURLM* multi = curl->curl_multi_init();
    if (e == nullptr || multi == nullptr) {
        curl->curl_easy_cleanup(e);
        curl->curl_multi_cleanup(multi);
        error = HttpError{ErrorKind::Other, CURLE_OUT_OF_MEMORY, curl->curl_easy_strerror(CURLE_OUT_OF_MEMORY)};
        return false;
    }
    char* defaultCaFile = nullptr;
    if (curl->curl_easy_getinfo(e, CURLINFO_CAINFO, &defaultCaFile) == CURLE_OK && defaultCaFile != nullptr)
        t.defaultCaFile = defaultCaFile;

    // What holds for every request of the object, set once.
    curl->curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl->curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errorBuffer);
    curl->curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl->curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl->curl_easy_setopt(e, CURLOPT_MAXREDIRS, kMaxRedirects);
    // The cookie engine with no file: cookies received stay in memory with the handle.
    curl->curl_easy_setopt(e, CURLOPT_COOKIEFILE, "");
    curl->curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
    curl->curl_easy_setopt(e, CURLOPT_TCP_KEEPALIVE, 1L);
    curl->curl_easy_setopt(e, CURLOPT_USERAGENT, UserAgent(*curl).c_str());
    // An empty proxy also keeps libcurl from taking one from the environment.
    curl->curl_easy_setopt(e, CURLOPT_PROXY, "");
    curl->curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl->curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    curl->curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
    curl->curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    curl->curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
    curl->curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
    curl->curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl->curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &Transfer::OnProgress);
    curl->curl_easy_setopt(e, CURLOPT_XFERINFODATA, &t);

    // Abort may wake the multi handle from another thread as soon as it is published.
    std::lock_guard lock(handlesLock_);
    t.curl = curl;
    t.easy = e;
    t.multi = multi;
    return true;
}

void HttpRequest::Abort()
{
    aborted_.store(true);
    std::lock_guard lock(handlesLock_);
    if (transfer_->multi != nullptr)
        transfer_->curl->curl_multi_wakeup(transfer_->multi);
}

HttpReply HttpRequest::Get(const HttpParams& params)
{
    return Perform("GET", params, nullptr, {});
}

HttpReply HttpRequest::PostForm(const HttpParams& params, const Fields& form)
{
    const std::string body = EncodeForm(form);
    return Perform("POST", params, &body, "application/x-www-form-urlencoded");
}

HttpReply HttpRequest::Put(const HttpParams& params, std::string_view body, std::string_view contentType)
{
    const std::string copy(body);
    return Perform("PUT", params, &copy, contentType);
}

HttpReply HttpRequest::Patch(const HttpParams& params, std::string_view body, std::string_view contentType)
{
    const std::string copy(body);
    return Perform("PATCH", params, &copy, contentType);
}

HttpReply HttpRequest::Perform(const char* method, const HttpParams& params, const std::string* body,
    std::string_view contentType)
{
    if (aborted_.load())
        return Failure(ErrorKind::Aborted, CURLE_ABORTED_BY_CALLBACK, "request aborted");

    for (const Field& header : params.headers) {
        if (!IsValidHeader(header))
            return Failure(ErrorKind::InvalidRequest, 0, "invalid header field \"" + header.name + "\"");
    }
    if (body != nullptr && HasLineBreakOrNul(contentType))
        return Failure(ErrorKind::InvalidRequest, 0, "invalid content type");
    if (!HasSchemeAndHost(params.url))
        return Failure(ErrorKind::MalformedUrl, CURLE_URL_MALFORMAT, "URL without scheme or host");
    // An object's handles (and the multi handle's wake-up sockets) exist from its first
    // request on, so that idle objects hold no descriptors.
    HttpReply refused;
    if (!OpenHandles(refused.error))
        return refused;

    Transfer& t = *transfer_;
    const CurlLibrary* curl = t.curl;
    HeaderList headers(*curl);
    for (const Field& header : params.headers) {
        // "Name;" is libcurl's way to send a header with an empty value.
        if (!headers.Append(header.value.empty() ? header.name + ";" : header.name + ": " + header.value))
            return Failure(ErrorKind::Other, CURLE_OUT_OF_MEMORY, curl->curl_easy_strerror(CURLE_OUT_OF_MEMORY));
    }
    // A body is sent at once, never after a 100 Continue round trip.
    if (body != nullptr
        && (!headers.Append("Content-Type: " + std::string(contentType)) || !headers.Append("Expect:")))
        return Failure(ErrorKind::Other, CURLE_OUT_OF_MEMORY, curl->curl_easy_strerror(CURLE_OUT_OF_MEMORY));
    std::string url = params.url;
    if (!params.query.empty()) {
        url.push_back(url.find('?') == std::string::npos ? '?' : '&');
        url += EncodeQuery(params.query);
    }

    t.body.clear();
    t.statusLine.clear();
    t.errorBuffer[0] = '\0';
    t.maxBody = params.maxBody;
    t.bodyTooLarge = false;
    t.callbackFailure = nullptr;

    // Every option a request may change is set on every request, to the request's value
    // or back to its default: nothing of one request reaches the next. (curl_easy_reset
    // would do it wholesale, but it turns the cookie engine off and loses its list.)
    CURL* e = t.easy;
    curl->curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl->curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, IsSecureUrl(url) ? "https" : "http,https");
    curl->curl_easy_setopt(e, CURLOPT_SSLVERSION,
        static_cast<long>(params.tls.minimumTls13 ? CURL_SSLVERSION_TLSv1_3 : CURL_SSLVERSION_DEFAULT));
    const std::string& caFile = params.tls.caFile.empty() ? t.defaultCaFile : params.tls.caFile;
    curl->curl_easy_setopt(e, CURLOPT_CAINFO, caFile.empty() ? nullptr : caFile.c_str());
    curl->curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<int64_t>(params.timeout.count(), 0)));
    curl->curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
    curl->curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, nullptr);
    if (body == nullptr) {
        curl->curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    } else {
        curl->curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
        curl->curl_easy_setopt(e, CURLOPT_POSTFIELDS, body->c_str());
        if (std::string_view(method) != "POST")
            curl->curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method);
    }

    const CURLcode result = t.Run();

    // Nothing of this request may stay reachable from the handle once it returns.
    curl->curl_easy_setopt(e, CURLOPT_HTTPHEADER, nullptr);
    curl->curl_easy_setopt(e, CURLOPT_POSTFIELDS, nullptr);

    HttpReply reply;
    if (result != CURLE_OK) {
        // A failed request keeps nothing of what it received, not even the capacity.
        std::string().swap(t.body);
        // Whatever ended a request that Abort had been called for, it was the abort.
        if (aborted_.load()) {
            reply.error = HttpError{ErrorKind::Aborted, static_cast<int>(result), "request aborted"};
            return reply;
        }
        if (t.bodyTooLarge) {
            reply.error = HttpError{ErrorKind::BodyTooLarge, static_cast<int>(result),
                "reply body larger than " + std::to_string(t.maxBody) + " bytes"};
            return reply;
        }
        if (t.callbackFailure != nullptr) {
            reply.error = HttpError{ErrorKind::Other, static_cast<int>(result), t.callbackFailure};
            return reply;
        }
        std::string message = t.errorBuffer[0] != '\0' ? t.errorBuffer : curl->curl_easy_strerror(result);
        reply.error = HttpError{KindOfCurlCode(result), static_cast<int>(result), std::move(message)};
        return reply;
    }
    long status = 0;
    curl->curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
    reply.status = static_cast<int32_t>(status);
    reply.statusLine = std::move(t.statusLine);
    reply.body = std::move(t.body);
    return reply;
}

} // namespace http
