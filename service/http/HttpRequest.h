#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string_view>

#include "service/http/HttpTypes.h"

namespace http {

// One reusable HTTP request object over libcurl. Between requests it keeps what a
// transport keeps: open connections and the cookies it received. Nothing else carries
// over: each request sets its own URL, query, headers, method, body, TLS options and
// time-out anew. For a one-shot call, make a fresh object.
//
// Every request follows redirects (at most 50); a request to an https URL follows them
// only to https. Only http and https are spoken. No proxy is used, gzip and deflate
// bodies are asked for and decoded, and the user agent is "curl/" and libcurl's version.
//
// One request at a time: the object must not be used by two threads at once, except
// for Abort, which any thread may call at any time. A request that fails in any way, its
// body over HttpParams::maxBody included, leaves the object ready for the next one.
class HttpRequest final {
public:
    HttpRequest();
    ~HttpRequest();
    HttpRequest(const HttpRequest&) = delete;
    HttpRequest& operator=(const HttpRequest&) = delete;

    HttpReply Get(const HttpParams& params);
    // An application/x-www-form-urlencoded POST; an empty form posts an empty body.
    HttpReply PostForm(const HttpParams& params, const Fields& form);
    HttpReply Put(const HttpParams& params, std::string_view body, std::string_view contentType = "application/json");
    HttpReply Patch(const HttpParams& params, std::string_view body, std::string_view contentType = "application/json");

    // Ends the request in flight at once with ErrorKind::Aborted, and every later request
    // on this object before it is sent. Meant for teardown: there is no way back.
    void Abort();
    bool Aborted() const { return aborted_.load(); }

private:
    struct Transfer;
    HttpReply Perform(const char* method, const HttpParams& params, const std::string* body,
        std::string_view contentType);
    // Creates the libcurl handles on the first request (loading libcurl on the first of
    // the process); false, with error set, when they cannot be made.
    bool OpenHandles(HttpError& error);

    std::unique_ptr<Transfer> transfer_;
    std::mutex handlesLock_;  // the handles' publication against Abort
    std::atomic<bool> aborted_{false};
};

} // namespace http
