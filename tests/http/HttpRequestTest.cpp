/*
 * Runs HttpRequest against a loopback HTTP server that records each request it receives. The tests
 * check the exact bytes on the wire, status reporting, redirects, time-outs, refused connections,
 * rejected URLs, cookie and connection reuse, that no per-request state carries over,
 * decompression, and abort from another thread. The fixture registers every route before it starts
 * the server, and each test reads what arrived through Seen() and Count(). The /slow route blocks
 * on a gate that the fixture's destructor opens, so a request that is held back never keeps the
 * server from stopping.
 */
#include "service/http/HttpRequest.h"

#include <fstream>
#include <future>
#include <thread>
#include <string>

#include <gtest/gtest.h>
#include <zlib.h>

#include "ChildProcess.h"
#include "ErrorKindPrinter.h"
#include "LoopbackServer.h"
#include "Ports.h"

namespace http {
namespace {

using velmor::test::Gate;
using velmor::test::LoopbackServer;
using velmor::test::WaitFor;
using namespace std::chrono_literals;

// The repeated words give deflate matches to encode, and the multibyte UTF-8 start shows that the
// decoded body comes back byte for byte.
const std::string kText = "压缩的正文 compressed body, repeated repeated repeated repeated repeated.";

// windowBits 31 writes a gzip stream, 15 a zlib ("deflate") stream.
std::string Compress(const std::string& text, int windowBits)
{
    // Zero-initialising leaves zalloc, zfree and opaque null, so zlib uses its default allocator.
    z_stream zs{};
    EXPECT_EQ(deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound is the most that one Z_FINISH call can write for this input, so a single
    // deflate call finishes the stream. The 32 extra bytes are slack.
    std::string out(deflateBound(&zs, text.size()) + 32, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    zs.avail_in = static_cast<uInt>(text.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    // Z_STREAM_END means all the input was consumed and the stream's trailer was written in this
    // one call.
    EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
    // Trims the buffer to the bytes actually written.
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

class HttpRequestTest : public ::testing::Test {
protected:
    HttpRequestTest()
    {
        auto& s = server_.server();
        // One handler serves GET, POST, PUT and PATCH on /echo. It records each request and always
        // answers "ok", so the tests judge only what was sent.
        const auto echo = [this](const httplib::Request& req, httplib::Response& res) {
            server_.Record(req);
            res.set_content("ok", "text/plain");
        };
        s.Get("/echo", echo);
        s.Post("/echo", echo);
        s.Put("/echo", echo);
        s.Patch("/echo", echo);
        s.Get("/status/500", [](const httplib::Request&, httplib::Response& res) {
            res.status = 500;
            res.set_content("oops", "text/plain");
        });
        // No body is set, so the reply's body must come back empty.
        s.Get("/status/204", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
        // The request is recorded before the wait, so a test can see it has arrived while the
        // reply is still held back.
        s.Get("/slow", [this](const httplib::Request& req, httplib::Response& res) {
            server_.Record(req);
            gate_.Wait();
            res.set_content("late", "text/plain");
        });
        // 2500 ms is longer than the 1500 ms limit of the quick request in
        // ATimeOutEndsWithItsRequest.
        s.Get("/pause", [](const httplib::Request&, httplib::Response& res) {
            std::this_thread::sleep_for(2500ms);
            res.set_content("paused", "text/plain");
        });
        s.Get("/set-cookie", [this](const httplib::Request& req, httplib::Response& res) {
            server_.Record(req);
            res.set_header("Set-Cookie", "sid=abc123; Path=/");
            res.set_content("ok", "text/plain");
        });
        s.Get("/gzip", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("Content-Encoding", "gzip");
            // The content type says nothing of compression, so only Content-Encoding tells the
            // client to decode the body.
            res.set_content(Compress(kText, 31), "application/octet-stream");
        });
        s.Get("/deflate", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("Content-Encoding", "deflate");
            res.set_content(Compress(kText, 15), "application/octet-stream");
        });
        s.Get("/redirect", [](const httplib::Request&, httplib::Response& res) {
            // This handler records nothing, so only the followed request to /echo shows up in
            // Seen().
            res.set_redirect("/echo?from=redirect");
        });
        EXPECT_TRUE(server_.Start());
    }

    // A handler still waiting must not hold the server's shutdown up.
    ~HttpRequestTest() override { gate_.Open(); }

    HttpParams At(const std::string& path) const
    {
        HttpParams params;
        // The 30 s limit is long enough that only the tests that shorten it see a time-out.
        params.url = server_.Url(path);
        params.timeout = 30s;
        return params;
    }

    // Declared before server_, so it is destroyed after it and still exists while the /slow
    // handler waits on it during shutdown.
    Gate gate_;
    LoopbackServer server_;
};

struct WireCase {
    const char* name;
    // Builds and sends the request from the given params. The remaining fields are the method,
    // target, body and Content-Type the server is expected to record.
    std::function<HttpReply(HttpRequest&, HttpParams)> call;
    std::string method;
    std::string target;
    std::string body;
    std::string contentType;
};

// Lets gtest print a failing case by its name.
std::ostream& operator<<(std::ostream& os, const WireCase& c) { return os << c.name; }

class WireFormat : public HttpRequestTest, public ::testing::WithParamInterface<WireCase> {};

TEST_P(WireFormat, RequestArrivesExactlyAsBuilt)
{
    const WireCase& c = GetParam();
    HttpRequest request;
    const HttpReply reply = c.call(request, At("/echo"));
    ASSERT_TRUE(reply.error.ok()) << reply.error.message;
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "ok");

    const auto seen = server_.Seen();
    // Exactly one request must arrive, so a retry or an extra request also fails the case.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, c.method);
    EXPECT_EQ(seen[0].target, c.target);
    EXPECT_EQ(seen[0].body, c.body);
    EXPECT_EQ(seen[0].header("Content-Type"), c.contentType);
    // libcurl can add "Expect: 100-continue" to bodies it uploads, and none may reach the server.
    EXPECT_FALSE(seen[0].has("Expect"));
}

INSTANTIATE_TEST_SUITE_P(Cases, WireFormat, ::testing::Values(
    WireCase{"Get", [](HttpRequest& r, HttpParams p) { return r.Get(p); }, "GET", "/echo", "", ""},
    WireCase{"GetWithQuery", [](HttpRequest& r, HttpParams p) {
        // The target below traces the encoding: a space becomes %20 (not +); &, =, / and + are
        // escaped; é becomes its UTF-8 bytes %C3%A9; ~ stays as it is. An empty value leaves the
        // bare key with no "=", and a space in a key is escaped too.
        p.query = {{"tag", "win"}, {"appverion", "1.3.0"}, {"q", "a b&c=d/é+~"}, {"empty", ""}, {"k y", "v"}};
        return r.Get(p);
    }, "GET", "/echo?tag=win&appverion=1.3.0&q=a%20b%26c%3Dd%2F%C3%A9%2B~&empty&k%20y=v", "", ""},
    WireCase{"PostForm", [](HttpRequest& r, HttpParams p) {
        // Unlike the query, an empty form value keeps its "=" ("username="). Here + becomes %2B, @
        // becomes %40, and 密 becomes %E5%AF%86.
        return r.PostForm(p, {{"username", ""}, {"email", "a+b@x.example"}, {"password", "p&w=#% 密"}});
    }, "POST", "/echo", "username=&email=a%2Bb%40x.example&password=p%26w%3D%23%25%20%E5%AF%86",
        "application/x-www-form-urlencoded"},
    WireCase{"PostEmptyForm", [](HttpRequest& r, HttpParams p) { return r.PostForm(p, {}); },
        "POST", "/echo", "", "application/x-www-form-urlencoded"},
    WireCase{"PostFormWithQuery", [](HttpRequest& r, HttpParams p) {
        // The query goes into the target and the form into the body, as the expected
        // "/echo?vless=1" and "email=e" show.
        p.query = {{"vless", "1"}};
        return r.PostForm(p, {{"email", "e"}});
    }, "POST", "/echo?vless=1", "email=e", "application/x-www-form-urlencoded"},
    WireCase{"PutJson", [](HttpRequest& r, HttpParams p) { return r.Put(p, R"({"path":"/tmp/配置.yaml"})"); },
        "PUT", "/echo", R"({"path":"/tmp/配置.yaml"})", "application/json"},
    WireCase{"PatchJson", [](HttpRequest& r, HttpParams p) { return r.Patch(p, R"({"mode":"rule"})"); },
        "PATCH", "/echo", R"({"mode":"rule"})", "application/json"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HttpRequestTest, SendsTheGivenHeadersAndTheTransportDefaults)
{
    HttpRequest request;
    HttpParams params = At("/echo");
    // The header names go out exactly as given, including the lower-case "accept".
    params.headers = {{"accept", "application/json"}, {"Authorization", "bearer tok-1"}};
    ASSERT_TRUE(request.Get(params).error.ok());

    const auto seen = server_.Seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].header("accept"), "application/json");
    EXPECT_EQ(seen[0].header("Authorization"), "bearer tok-1");
    // rfind with position 0 is a starts-with test: the User-Agent must begin with "curl/".
    EXPECT_EQ(seen[0].header("User-Agent").rfind("curl/", 0), 0u) << seen[0].header("User-Agent");
    EXPECT_NE(seen[0].header("Accept-Encoding").find("gzip"), std::string::npos);
    EXPECT_NE(seen[0].header("Accept-Encoding").find("deflate"), std::string::npos);
}

TEST_F(HttpRequestTest, AHeaderThatWouldStartAnotherIsRefusedBeforeSending)
{
    HttpRequest request;
    // Each of these headers either has a CR or LF that would start a header line of its own, or
    // has an empty name.
    for (const Field& header : std::vector<Field>{{"Authorization", "bearer t\r\nX-Injected: 1"},
             {"Authorization", "bearer t\nX-Injected: 1"}, {"X-Bad: 1\r\nX", "v"}, {"", "v"}}) {
        HttpParams params = At("/echo");
        params.headers = {header};
        const HttpReply reply = request.Get(params);
        EXPECT_EQ(reply.error.kind, ErrorKind::InvalidRequest);
        // The error message must not echo the header's value, which here holds a token.
        EXPECT_EQ(reply.error.message.find("bearer"), std::string::npos) << "no header value in the message";
    }
    // Every refusal happens before connecting, so the server never records a request.
    EXPECT_EQ(server_.Count(), 0u);
}

struct StatusCase {
    const char* path;
    int32_t status;
    std::string statusLine;
    std::string body;
};

class StatusLine : public HttpRequestTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(StatusLine, ReportsStatusStatusLineAndBody)
{
    HttpRequest request;
    const HttpReply reply = request.Get(At(GetParam().path));
    // An error status such as 500 still counts as a completed exchange. It is reported through
    // status and statusLine, not through error.
    EXPECT_TRUE(reply.error.ok());
    EXPECT_EQ(reply.status, GetParam().status);
    EXPECT_EQ(reply.statusLine, GetParam().statusLine);
    EXPECT_EQ(reply.body, GetParam().body);
}

// The redirect is followed, so that case reports the final 200 and the body of /echo.
INSTANTIATE_TEST_SUITE_P(Cases, StatusLine, ::testing::Values(
    StatusCase{"/status/500", 500, "HTTP/1.1 500 Internal Server Error", "oops"},
    StatusCase{"/status/204", 204, "HTTP/1.1 204 No Content", ""},
    StatusCase{"/redirect", 200, "HTTP/1.1 200 OK", "ok"}),
    [](const auto& info) { return "Status" + std::to_string(info.param.status); });

TEST_F(HttpRequestTest, FollowsARedirectOverPlainHttp)
{
    HttpRequest request;
    ASSERT_EQ(request.Get(At("/redirect")).status, 200);
    const auto seen = server_.Seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].target, "/echo?from=redirect");
}

TEST_F(HttpRequestTest, ASlowReplyEndsAsTimeOut)
{
    HttpRequest request;
    HttpParams params = At("/slow");
    // The gate stays closed until teardown, so /slow never answers within 300 ms.
    params.timeout = 300ms;
    const HttpReply reply = request.Get(params);
    EXPECT_EQ(reply.error.kind, ErrorKind::Timeout);
    // 28 is libcurl's code for an operation that timed out.
    EXPECT_EQ(reply.error.curlCode, 28);
    EXPECT_FALSE(reply.error.message.empty());
    // With no reply received, the status stays 0 and the body stays empty.
    EXPECT_EQ(reply.status, 0);
    EXPECT_EQ(reply.body, "");
}

TEST_F(HttpRequestTest, ARefusedConnectionIsAConnectFailure)
{
    HttpRequest request;
    HttpParams params;
    // PickFreePort gives a port that nothing listens on, so the connection is refused.
    params.url = "http://127.0.0.1:" + std::to_string(velmor::test::PickFreePort()) + "/api";
    params.timeout = 30s;
    const HttpReply reply = request.Get(params);
    EXPECT_EQ(reply.error.kind, ErrorKind::ConnectFailure);
    // 7 is libcurl's code for a failed connect.
    EXPECT_EQ(reply.error.curlCode, 7);
    EXPECT_EQ(reply.status, 0);
}

TEST_F(HttpRequestTest, AUrlWithoutHostOrOfAnotherSchemeReachesNoServer)
{
    // The server's port is the text after the last ':' of its URL, so the scheme-less and non-HTTP
    // cases aim at the same server.
    const std::string port = server_.Url("").substr(server_.Url("").rfind(':') + 1);
    const std::vector<std::pair<std::string, ErrorKind>> cases = {
        {"http:///api/client/v3/version", ErrorKind::MalformedUrl},
        {"https://:443/api/client/v3/version", ErrorKind::MalformedUrl},
        {"http://user@/api", ErrorKind::MalformedUrl},
        {"127.0.0.1:" + port + "/echo", ErrorKind::MalformedUrl},
        {"file:///etc/hostname", ErrorKind::MalformedUrl},
        {"file://localhost/etc/hostname", ErrorKind::Other},
        {"ftp://127.0.0.1:" + port + "/echo", ErrorKind::Other},
        {"dict://127.0.0.1:" + port + "/echo", ErrorKind::Other},
    };
    HttpRequest request;
    for (const auto& [url, kind] : cases) {
        HttpParams params;
        params.url = url;
        params.timeout = 30s;
        const HttpReply reply = request.Get(params);
        EXPECT_EQ(reply.error.kind, kind) << url << ": " << reply.error.message;
    }
    // None of these URLs reaches a handler, whatever kind of error each one ends with.
    EXPECT_EQ(server_.Count(), 0u);
}

TEST_F(HttpRequestTest, TheReusedObjectKeepsCookiesAndItsConnection)
{
    HttpRequest request;
    ASSERT_EQ(request.Get(At("/set-cookie")).status, 200);
    ASSERT_EQ(request.Get(At("/echo")).status, 200);
    HttpRequest fresh;
    ASSERT_EQ(fresh.Get(At("/echo")).status, 200);

    const auto seen = server_.Seen();
    ASSERT_EQ(seen.size(), 3u);
    // The cookie that /set-cookie set on the first request is sent back with the second request on
    // the same object.
    EXPECT_EQ(seen[1].header("Cookie"), "sid=abc123");
    EXPECT_EQ(seen[1].remotePort, seen[0].remotePort) << "the second request used the first one's connection";
    EXPECT_FALSE(seen[2].has("Cookie")) << "a fresh object has no cookies";
}

TEST_F(HttpRequestTest, NothingOfARequestCarriesOverToTheNext)
{
    HttpRequest request;
    HttpParams loaded = At("/echo");
    loaded.headers = {{"Authorization", "bearer t"}, {"X-Extra", "1"}};
    loaded.query = {{"a", "1"}};
    // This PUT loads every kind of per-request state: a custom method, headers and a query.
    ASSERT_TRUE(request.Put(loaded, R"({"name":"n"})").error.ok());
    ASSERT_TRUE(request.PostForm(At("/echo"), {{"email", "e"}}).error.ok());
    ASSERT_TRUE(request.Get(At("/echo")).error.ok());

    const auto seen = server_.Seen();
    ASSERT_EQ(seen.size(), 3u);
    // A method left over from the PUT would turn this POST into a PUT.
    EXPECT_EQ(seen[1].method, "POST") << "no custom method left from the PUT";
    EXPECT_EQ(seen[1].target, "/echo");
    EXPECT_FALSE(seen[1].has("Authorization"));
    EXPECT_FALSE(seen[1].has("X-Extra"));
    EXPECT_EQ(seen[1].header("Content-Type"), "application/x-www-form-urlencoded");

    EXPECT_EQ(seen[2].method, "GET");
    EXPECT_EQ(seen[2].target, "/echo");
    EXPECT_EQ(seen[2].body, "");
    EXPECT_FALSE(seen[2].has("Content-Type"));
    EXPECT_FALSE(seen[2].has("Authorization"));
    EXPECT_FALSE(seen[2].has("X-Extra"));
}

TEST_F(HttpRequestTest, ATimeOutEndsWithItsRequest)
{
    HttpRequest request;
    // Generous for the quick request (it must succeed on a loaded machine), yet shorter
    // than the pause of the next one.
    HttpParams quick = At("/echo");
    quick.timeout = 1500ms;
    ASSERT_TRUE(request.Get(quick).error.ok());
    // Takes longer to answer: only a time-out left over from the request before ends it.
    HttpParams patient = At("/pause");
    // 0 ms sets no limit, as the abort test below also relies on. Only a 1500 ms limit left over
    // from the quick request could end the 2500 ms pause.
    patient.timeout = 0ms;
    const HttpReply reply = request.Get(patient);
    EXPECT_TRUE(reply.error.ok()) << reply.error.message;
    EXPECT_EQ(reply.body, "paused");
}

class ContentEncoding : public HttpRequestTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ContentEncoding, BodyIsDecoded)
{
    HttpRequest request;
    const HttpReply reply = request.Get(At(GetParam()));
    ASSERT_TRUE(reply.error.ok()) << reply.error.message;
    EXPECT_EQ(reply.body, kText);
}

INSTANTIATE_TEST_SUITE_P(Cases, ContentEncoding, ::testing::Values("/gzip", "/deflate"),
    [](const auto& info) { return std::string(info.param + 1); });

TEST_F(HttpRequestTest, AbortFromAnotherThreadEndsTheRequestInFlight)
{
    HttpRequest request;
    HttpParams params = At("/slow");
    params.timeout = 0ms;  // only the abort can end it before the server answers
    // Runs Get on another thread, so this thread is free to call Abort while the request is
    // waiting on /slow.
    auto pending = std::async(std::launch::async, [&] { return request.Get(params); });
    // Waits until the /slow handler has recorded the request, so the abort lands while the request
    // is in flight rather than before it is sent.
    ASSERT_TRUE(WaitFor([this] { return server_.Count() == 1; }));

    request.Abort();
    // A bounded wait turns a request that ignores the abort into a failure instead of a hang.
    ASSERT_EQ(pending.wait_for(20s), std::future_status::ready);
    const HttpReply reply = pending.get();
    EXPECT_EQ(reply.error.kind, ErrorKind::Aborted);
    EXPECT_EQ(reply.status, 0);
    EXPECT_TRUE(request.Aborted());

    // Teardown stays aborted: a later request on the object is not sent.
    EXPECT_EQ(request.Get(At("/echo")).error.kind, ErrorKind::Aborted);
    // The request after the abort was never sent, so the count is still the one from /slow.
    EXPECT_EQ(server_.Count(), 1u);
}

#ifndef _WIN32 // the libraries mapped are read from /proc on Linux
bool LibcurlMapped()
{
    // Each line of /proc/self/maps names a file mapped into this process, so a path containing
    // "/libcurl" means the library is loaded.
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find("/libcurl") != std::string::npos)
            return true;
    }
    return false;
}

// A program makes its request objects at start but sends nothing before its first window:
// libcurl, with the libraries it brings, comes into the process with the first request.
TEST_F(HttpRequestTest, LibcurlComesWithTheFirstRequestNotBefore)
{
    // Once libcurl is loaded it stays mapped for the rest of the process, so this case is only
    // meaningful before any earlier request.
    if (LibcurlMapped())
        GTEST_SKIP() << "an earlier case of this process has loaded libcurl";
    HttpRequest request;
    {
        // Neither making a request object nor aborting one may load libcurl.
        HttpRequest unused;
        unused.Abort();
    }
    EXPECT_FALSE(LibcurlMapped());
    const HttpReply reply = request.Get(At("/echo"));
    ASSERT_TRUE(reply.error.ok()) << reply.error.message;
    EXPECT_TRUE(LibcurlMapped());
}
#endif

} // namespace
} // namespace http
