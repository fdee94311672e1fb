#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace http {

// A header, a query parameter or a form pair. Lists keep their order on the wire.
struct Field final {
    std::string name;
    std::string value;
};
using Fields = std::vector<Field>;

// What went wrong below HTTP. Kinds that the callers tell apart get their own value;
// the rest is Other with the transport's message.
enum class ErrorKind {
    Ok,
    InvalidRequest,  // refused before sending: a header with a line break, say
    MalformedUrl,
    HostResolution,
    ConnectFailure,
    Timeout,
    TlsConnect,      // the TLS handshake failed (no common protocol version, say)
    TlsCertificate,  // the peer's certificate or name did not verify
    Aborted,         // HttpRequest::Abort
    BodyTooLarge,    // the decoded body outgrew HttpParams::maxBody
    Other,
};

struct HttpError final {
    ErrorKind kind = ErrorKind::Ok;
    int curlCode = 0;     // the libcurl result code behind the kind
    std::string message;  // the transport's own text; never holds a header or a body
    bool ok() const { return kind == ErrorKind::Ok; }
};

// One reply. When error is not Ok the request got no complete reply: status is 0 and
// statusLine and body are empty.
struct HttpReply final {
    int32_t status = 0;
    std::string statusLine;  // the status line of the last reply head, without its line end
    std::string body;        // decoded when it came gzip- or deflate-encoded
    HttpError error;
};

// Certificate and host-name verification are always on; these only narrow or extend it.
struct TlsOptions final {
    bool minimumTls13 = false;  // refuse endpoints that offer nothing newer than TLS 1.2
    std::string caFile;         // an extra file of trusted certificates; empty: the system's
};

// The largest decoded reply body a request takes by default: far above any real reply (a
// node list of 50,000 nodes is about 18 MB), far below what a decompression bomb or an
// endless body would make of memory.
inline constexpr size_t kDefaultMaxBody = size_t{64} << 20;

// Everything one request carries. Nothing of it outlives the request.
struct HttpParams final {
    std::string url;
    Fields headers;
    Fields query;                            // appended to url, names and values percent-encoded
    TlsOptions tls;
    std::chrono::milliseconds timeout{0};    // the whole request, connecting included; 0: none
    size_t maxBody = kDefaultMaxBody;        // a longer body (after decoding) ends the request
};

} // namespace http
