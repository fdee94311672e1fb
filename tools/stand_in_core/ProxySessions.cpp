/*
 * Serves client connections as an HTTP proxy, as a SOCKS5 proxy, or as either one, chosen by
 * peeking at the first byte. Each path reads the client's request under a handshake deadline and
 * extracts a host and port, then hands them to Open. Open asks the core state for a route, logs
 * the outcome when connection logging is on, and dials directly unless the route rejects. The
 * client then gets a protocol-specific success or error reply. On success, bytes are relayed
 * between client and target. The session's stop descriptor is passed to each read, send, dial and
 * relay.
 */
#include "ProxySessions.h"

#include "Output.h"
#include "Text.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include "Sockets.h"

namespace velmor::standin {

namespace {

// Bounds the HTTP head: the size check runs before each receive, so the buffer can pass this limit
// by less than one 4096-byte read before ReadHead gives up.
constexpr size_t kMaxHeadBytes = 64 * 1024;
// A client that does not finish its request or handshake in this time is dropped.
constexpr int kHandshakeTimeoutMs = 30000;
// Passed to Dial for the outbound connection; it is separate from the client handshake timeout.
constexpr auto kDialTimeout = std::chrono::seconds(10);

using Clock = std::chrono::steady_clock;

// Routes the connection, then opens it directly. `rejected` tells a rule's REJECT apart
// from a failed connection.
DialResult Open(const SessionEnv& env, int client, const std::string& host, uint16_t port, bool& rejected)
{
    // These facts are what the routing rules test: destination host and port, the listener's port,
    // and the client's own address and port.
    ConnectionFacts facts;
    facts.host = host;
    facts.port = port;
    facts.inboundPort = env.inboundPort;
    PeerEndpoint(client, facts.sourceIp, facts.sourcePort);
    Route route = env.state->route(facts);
    const bool log = env.state->logsConnections();
    const std::string line = "[TCP] " + JoinHostPort(facts.sourceIp, facts.sourcePort) + " --> " +
                             JoinHostPort(host, port) + " " + route.description;
    // The flag is set before any dial, so a caller seeing an invalid descriptor can pick its
    // answer. HTTP answers 403 for a rejection and 502 for a failed dial; SOCKS answers 'not
    // allowed' or a code derived from the dial error.
    rejected = route.reject;
    if (rejected) {
        if (log)
            PrintLine(line + ": rejected");
        // This is an empty descriptor with the Other error; callers check rejected rather than
        // this error.
        return {{}, DialError::Other, "rejected"};
    }
    DialResult result = Dial(host, port, kDialTimeout, env.stopFd);
    if (log)
        PrintLine(result.fd.valid() ? line + ", connected directly" : line + ": " + result.text);
    return result;
}

// Reads up to the blank line that ends an HTTP head; what follows it goes to `rest`.
bool ReadHead(int fd, int stopFd, std::string& head, std::string& rest)
{
    // The deadline is fixed once for the whole head rather than renewed per read.
    const auto deadline = Clock::now() + std::chrono::milliseconds(kHandshakeTimeoutMs);
    std::string data;
    char buffer[4096];
    while (data.size() < kMaxHeadBytes) {
        long n = RecvSome(fd, buffer, sizeof buffer, stopFd, deadline);
        // Any non-positive result from RecvSome fails the whole head.
        if (n <= 0)
            return false;
        data.append(buffer, static_cast<size_t>(n));
        // The whole buffer is searched each time, so a terminator split across two receives is
        // still found. Bytes after it, such as a body start or early TLS data, are kept in rest.
        auto end = data.find("\r\n\r\n");
        if (end != std::string::npos) {
            head = data.substr(0, end + 4);
            rest = data.substr(end + 4);
            return true;
        }
    }
    return false;
}

void Answer(int fd, int stopFd, const std::string& status)
{
    // With an empty body and Connection: close, the client knows this reply is complete and final.
    std::string reply = "HTTP/1.1 " + status + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    SendAll(fd, reply.data(), reply.size(), stopFd);
}

// "host", "host:port", "[v6]" or "[v6]:port"; a user part before "@" is dropped.
bool ParseAuthority(std::string authority, uint16_t defaultPort, std::string& host, uint16_t& port)
{
    // The last '@' is used, so 'user:p@ss@host:8080' leaves 'host:8080'.
    auto at = authority.rfind('@');
    if (at != std::string::npos)
        authority = authority.substr(at + 1);
    if (authority.empty())
        return false;
    // When SplitHostPort accepts the text, its host and port are used as given.
    if (SplitHostPort(authority, host, port))
        return !host.empty();
    if (authority.front() == '[' && authority.back() == ']') {
        host = authority.substr(1, authority.size() - 2);
    } else if (authority.find(':') == std::string::npos || authority.find(':') != authority.rfind(':')) {
        host = authority;   // a name, or an IPv6 address written without brackets
    } else {
        return false;       // "host:" with a bad port
    }
    port = defaultPort;
    return !host.empty();
}

std::vector<std::string> SplitLines(const std::string& head)
{
    // Stops at the first empty line or at a missing CRLF, so the result is the request line
    // followed by the header lines, without the blank terminator.
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < head.size()) {
        auto end = head.find("\r\n", start);
        if (end == std::string::npos || end == start)
            break;
        lines.push_back(head.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// The request as the target expects it: origin-form target, no proxy headers, and
// "Connection: close" so that the target's end is the answer's end.
std::string OriginRequest(const std::vector<std::string>& lines, const std::string& method, const std::string& path,
                          const std::string& version, const std::string& authority)
{
    // The request line is rebuilt from its parsed pieces so the absolute URI is replaced by the
    // origin-form path.
    std::string out = method + " " + path + " " + version + "\r\n";
    bool hasHost = false;
    // Starts at 1 to skip the original request line. Names are compared lower-cased, so
    // 'Proxy-Connection' and 'proxy-connection' are both dropped.
    for (size_t i = 1; i < lines.size(); ++i) {
        auto colon = lines[i].find(':');
        // A line without a colon yields the whole line as its name and is passed through unless it
        // equals a dropped name.
        std::string name = Lower(lines[i].substr(0, colon));
        if (name == "proxy-connection" || name == "proxy-authorization" || name == "connection" || name == "keep-alive")
            continue;
        hasHost = hasHost || name == "host";
        out += lines[i] + "\r\n";
    }
    // Without a Host header, the authority text taken from the URI is added.
    if (!hasHost)
        out += "Host: " + authority + "\r\n";
    return out + "Connection: close\r\n\r\n";
}

void ServeHttpRequest(Fd client, const SessionEnv& env)
{
    std::string head;
    std::string rest;
    if (!ReadHead(client.get(), env.stopFd, head, rest))
        return;
    auto lines = SplitLines(head);
    if (lines.empty())
        return;
    const std::string& requestLine = lines[0];
    auto sp1 = requestLine.find(' ');
    auto sp2 = requestLine.rfind(' ');
    if (sp1 == std::string::npos || sp2 == sp1) {
        Answer(client.get(), env.stopFd, "400 Bad Request");
        return;
    }
    const std::string method = requestLine.substr(0, sp1);
    const std::string target = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
    const std::string version = requestLine.substr(sp2 + 1);

    std::string host;
    uint16_t port = 0;
    const bool tunnel = method == "CONNECT";
    std::string path;
    std::string authority;
    if (tunnel) {
        authority = target;
        // A CONNECT target is an authority such as 'example.com:443'; 443 is filled in when no
        // port is given.
        if (!ParseAuthority(authority, 443, host, port)) {
            Answer(client.get(), env.stopFd, "400 Bad Request");
            return;
        }
    } else {
        if (Lower(target.substr(0, 7)) != "http://") {
            // An origin-form request was meant for a web server, not for a proxy.
            Answer(client.get(), env.stopFd, "400 Bad Request");
            return;
        }
        std::string afterScheme = target.substr(7);
        auto pathStart = afterScheme.find_first_of("/?#");
        authority = afterScheme.substr(0, pathStart);
        path = pathStart == std::string::npos ? "/" : afterScheme.substr(pathStart);
        if (path.front() != '/')
            path = "/" + path;
        if (!ParseAuthority(authority, 80, host, port)) {
            Answer(client.get(), env.stopFd, "400 Bad Request");
            return;
        }
    }

    bool rejected = false;
    DialResult upstream = Open(env, client.get(), host, port, rejected);
    if (!upstream.fd.valid()) {
        Answer(client.get(), env.stopFd, rejected ? "403 Forbidden" : "502 Bad Gateway");
        return;
    }
    // A tunnel gets its 200 reply only after the target is connected. A plain request instead has
    // its rewritten head sent to the target.
    if (tunnel) {
        static const std::string established = "HTTP/1.1 200 Connection established\r\n\r\n";
        if (!SendAll(client.get(), established.data(), established.size(), env.stopFd))
            return;
    } else {
        std::string request = OriginRequest(lines, method, path, version, authority);
        if (!SendAll(upstream.fd.get(), request.data(), request.size(), env.stopFd))
            return;
    }
    // Bytes read past the head belong to the target and are sent before relaying starts; otherwise
    // they would be dropped.
    if (!rest.empty() && !SendAll(upstream.fd.get(), rest.data(), rest.size(), env.stopFd))
        return;
    Relay(client.get(), upstream.fd.get(), env.stopFd, !tunnel);
}

// The SOCKS5 version byte and the reply codes sent back to the client.
enum : uint8_t {
    kSocksVersion = 5,
    kReplySucceeded = 0,
    kReplyFailure = 1,
    kReplyNotAllowed = 2,
    kReplyNetworkUnreachable = 3,
    kReplyHostUnreachable = 4,
    kReplyRefused = 5,
    kReplyCommandNotSupported = 7,
    kReplyAddressNotSupported = 8,
};

void SocksReply(int fd, int stopFd, uint8_t code)
{
    // Version, code, a reserved byte and address type 1 (IPv4), then a zero address and zero port.
    // The reply never carries the real bound address.
    const uint8_t reply[10] = {kSocksVersion, code, 0, 1, 0, 0, 0, 0, 0, 0};
    SendAll(fd, reply, sizeof reply, stopFd);
}

// Maps a failed dial to the nearest SOCKS5 reply. Resolve failures and timeouts both become 'host
// unreachable'; any other error becomes 'general failure'.
uint8_t SocksCode(DialError error)
{
    switch (error) {
    case DialError::Refused:
        return kReplyRefused;
    case DialError::Unreachable:
        return kReplyNetworkUnreachable;
    case DialError::Resolve:
    case DialError::Timeout:
        return kReplyHostUnreachable;
    default:
        return kReplyFailure;
    }
}

void ServeSocksRequest(Fd client, const SessionEnv& env)
{
    const int fd = client.get();
    const int stop = env.stopFd;
    uint8_t greeting[2];
    // The greeting is the version and a count of offered methods; methods has room for the full
    // 255 a count byte allows.
    if (!RecvExact(fd, greeting, 2, stop, kHandshakeTimeoutMs) || greeting[0] != kSocksVersion)
        return;
    uint8_t methods[255];
    if (!RecvExact(fd, methods, greeting[1], stop, kHandshakeTimeoutMs))
        return;
    // Only method 0 (no authentication) is accepted. Otherwise 0xFF is sent to say no method fits,
    // and the session ends.
    bool noAuth = false;
    for (int i = 0; i < greeting[1]; ++i)
        noAuth = noAuth || methods[i] == 0;
    const uint8_t choice[2] = {kSocksVersion, static_cast<uint8_t>(noAuth ? 0x00 : 0xFF)};
    if (!SendAll(fd, choice, 2, stop) || !noAuth)
        return;

    uint8_t request[4];
    // The request head is version, command, reserved byte and address type. The command is checked
    // only after the address and port are read, so the reply follows a fully consumed request.
    if (!RecvExact(fd, request, 4, stop, kHandshakeTimeoutMs) || request[0] != kSocksVersion)
        return;
    std::string host;
    // Type 1 is 4 IPv4 bytes, type 4 is 16 IPv6 bytes, and type 3 is a length byte followed by
    // that many name bytes. Any other type is answered 'address type not supported' without
    // reading further.
    if (request[3] == 1 || request[3] == 4) {
        uint8_t address[16];
        const size_t size = request[3] == 1 ? 4 : 16;
        if (!RecvExact(fd, address, size, stop, kHandshakeTimeoutMs))
            return;
        char text[INET6_ADDRSTRLEN] = {};
        ::inet_ntop(size == 4 ? AF_INET : AF_INET6, address, text, sizeof text);
        host = text;
    } else if (request[3] == 3) {
        uint8_t length = 0;
        if (!RecvExact(fd, &length, 1, stop, kHandshakeTimeoutMs))
            return;
        host.resize(length);
        if (!RecvExact(fd, host.data(), length, stop, kHandshakeTimeoutMs))
            return;
    } else {
        SocksReply(fd, stop, kReplyAddressNotSupported);
        return;
    }
    uint8_t portBytes[2];
    if (!RecvExact(fd, portBytes, 2, stop, kHandshakeTimeoutMs))
        return;
    // The port is big-endian: the bytes 0x1F 0x90 give 8080.
    const uint16_t port = static_cast<uint16_t>(portBytes[0] << 8 | portBytes[1]);
    // Only command 1 (CONNECT) is served. BIND and UDP ASSOCIATE get 'command not supported'.
    if (request[1] != 1) {
        SocksReply(fd, stop, kReplyCommandNotSupported);
        return;
    }
    // An empty name, or one containing a NUL byte, is refused without routing or dialing.
    if (host.empty() || host.find('\0') != std::string::npos) {
        SocksReply(fd, stop, kReplyHostUnreachable);
        return;
    }

    bool rejected = false;
    DialResult upstream = Open(env, fd, host, port, rejected);
    if (!upstream.fd.valid()) {
        // A REJECT route answers 'not allowed'; otherwise the dial error picks the code.
        SocksReply(fd, stop, rejected ? static_cast<uint8_t>(kReplyNotAllowed) : SocksCode(upstream.error));
        return;
    }
    SocksReply(fd, stop, kReplySucceeded);
    Relay(fd, upstream.fd.get(), stop);
}

} // namespace

void ServeHttpProxy(Fd client, const SessionEnv& env)
{
    ServeHttpRequest(std::move(client), env);
}

void ServeSocks5(Fd client, const SessionEnv& env)
{
    ServeSocksRequest(std::move(client), env);
}

void ServeMixed(Fd client, const SessionEnv& env)
{
    // Waits up to the handshake timeout for a first byte. MSG_PEEK leaves that byte in the socket,
    // so the chosen handler reads the whole request itself. Byte 5 begins a SOCKS5 greeting; any
    // other first byte is treated as HTTP.
    if (WaitReadable(client.get(), env.stopFd, kHandshakeTimeoutMs) != 1)
        return;
    uint8_t first = 0;
    if (::recv(client.get(), reinterpret_cast<char*>(&first), 1, MSG_PEEK) != 1)
        return;
    if (first == kSocksVersion)
        ServeSocksRequest(std::move(client), env);
    else
        ServeHttpRequest(std::move(client), env);
}

} // namespace velmor::standin
