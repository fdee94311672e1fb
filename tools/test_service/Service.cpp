/*
 * Answers the client's API from the fixture and bends the answers by the fault plan. install sends
 * every method and path to handle, which passes "/__" paths to the control handler and records any
 * other request in the RequestLog before taking a fault: a delay, then a dropped connection, a
 * streamed body, or the normal route followed by applyFault. Accounts and issued tokens live in
 * accounts_ and tokens_ under mutex_ and grow by registration and login. stop sets a flag under
 * stopMutex_ that cuts every sleepFor short, ending delays and streams.
 */
#include "Service.h"

#include "Connection.h"
#include "UrlForm.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <set>
#include <stdexcept>
#include <vector>

#include <zlib.h>

namespace velmor::testservice {

namespace {

using nlohmann::json;

const char* const kJsonType = "application/json; charset=utf-8";

// Headers httplib adds to a request for its handlers; they never were on the wire.
const std::set<std::string> kPseudoHeaders = {"remote_addr", "remote_port", "local_addr", "local_port"};

std::string Dump(const json& value)
{
    // Invalid UTF-8 in fixture or client texts is replaced instead of making dump throw.
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

void SendJson(httplib::Response& res, int status, const json& body)
{
    res.status = status;
    res.set_content(Dump(body), kJsonType);
}

json Envelope(int ret, const std::string& msg)
{
    return json{{"ret", ret}, {"msg", msg}};
}

json Envelope(int ret, const std::string& msg, json data)
{
    return json{{"ret", ret}, {"msg", msg}, {"data", std::move(data)}};
}

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Each draw of the random device gives one byte (its low eight bits) and two hex digits, so
// RandomHex(24) is 48 characters.
std::string RandomHex(size_t bytes)
{
    static thread_local std::random_device device;
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < bytes; ++i) {
        unsigned value = device() & 0xffu;
        out.push_back(digits[value >> 4]);
        out.push_back(digits[value & 0xf]);
    }
    return out;
}

// Formats 16 random bytes as a version-4 UUID: index 12 starts the third group and becomes '4',
// index 16 starts the fourth and keeps only its low two bits, mapped onto 8, 9, a or b. Example: a
// digit 'e' (14, low bits 2) becomes 'a'.
std::string RandomUuid()
{
    std::string hex = RandomHex(16);
    hex[12] = '4';
    hex[16] = "89ab"[std::stoi(hex.substr(16, 1), nullptr, 16) & 3];
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
           hex.substr(20);
}

// A missing member or one of another kind reads as empty, so login and register treat a non-text
// email as absent.
std::string Text(const json& pairs, const char* key)
{
    auto it = pairs.find(key);
    return it != pairs.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// What a refusal by status says; the client reads only the status, but a body in the
// service's own envelope keeps the reply plausible.
std::string StatusMessage(int status)
{
    switch (status) {
    case 401:
        return "鉴权失败,请重新登录";
    case 445:
        return "请求过于频繁,请稍后再试";
    case 446:
        return "当前客户端版本已停用,请下载新版本";
    default:
        return status >= 500 ? "服务器内部错误" : "请求失败";
    }
}

// A reply cut off in the middle of the node list: valid up to a point, then it stops.
const char* const kMalformedBody = "{\"ret\":1,\"msg\":\"获取成功\",\"data\":[{\"id\":1,\"name\":\"香港";

// One piece of a streamed body, before encoding.
constexpr size_t kPieceBytes = 1 << 20;

// A gzip stream of blanks made as it is sent: about a thousandth of the decoded size goes
// over the wire.
class GzipBlanks final {
public:
    // Window bits 15 + 16 ask zlib for a gzip header and trailer instead of a zlib wrapper. The
    // input is one piece of blanks, fed again on every call.
    explicit GzipBlanks(long long total) : left_(total), input_(kPieceBytes, ' ')
    {
        if (deflateInit2(&z_, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw std::runtime_error("zlib cannot start a gzip stream");
    }
    // Copies are refused because each object owns zlib's stream state and frees it here.
    ~GzipBlanks() { deflateEnd(&z_); }
    GzipBlanks(const GzipBlanks&) = delete;
    GzipBlanks& operator=(const GzipBlanks&) = delete;

    // The next encoded bytes (possibly none while zlib gathers input); done() once the
    // stream is complete.
    std::string next()
    {
        // Feeds up to one piece per call and finishes the stream on the piece that empties left_.
        // Example: 2.5 MiB gives pieces of 1, 1 and 0.5 MiB, the third with Z_FINISH. The loop
        // drains deflate while the output buffer comes back full, and on the last piece until
        // Z_STREAM_END, so all input is consumed before input_ is reused.
        const size_t take = static_cast<size_t>(std::min<long long>(left_, static_cast<long long>(input_.size())));
        left_ -= static_cast<long long>(take);
        z_.next_in = reinterpret_cast<Bytef*>(input_.data());
        z_.avail_in = static_cast<uInt>(take);
        std::string out;
        const int flush = left_ == 0 ? Z_FINISH : Z_NO_FLUSH;
        int status = Z_OK;
        do {
            char buffer[16384];
            z_.next_out = reinterpret_cast<Bytef*>(buffer);
            z_.avail_out = sizeof buffer;
            status = deflate(&z_, flush);
            out.append(buffer, sizeof buffer - z_.avail_out);
        } while (z_.avail_out == 0 || (flush == Z_FINISH && status != Z_STREAM_END));
        finished_ = status == Z_STREAM_END;
        return out;
    }
    bool done() const { return finished_; }

private:
    z_stream z_{};
    long long left_;
    std::string input_;
    bool finished_ = false;
};

} // namespace

Service::Service(Fixture fixture, FaultPlan& faults, RequestLog& log, AccessLog& access)
    : fixture_(std::move(fixture)), faults_(faults), log_(log), access_(access)
{
    // Fixture accounts are copied into accounts_, keyed by email; nextUserId_ is raised past the
    // largest integer user id among them, so registered users get ids no fixture account has.
    for (const auto& account : fixture_.accounts()) {
        accounts_[account.email] = account;
        auto id = account.user.find("id");
        if (id != account.user.end() && id->is_number_integer())
            nextUserId_ = std::max(nextUserId_, id->get<int>() + 1);
    }
}

void Service::install(httplib::Server& server)
{
    // The pattern ".*" catches every path for each of these methods, so routing and 404s are
    // decided by handle and route rather than by httplib.
    auto handler = [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); };
    server.Get(".*", handler);
    server.Post(".*", handler);
    server.Put(".*", handler);
    server.Patch(".*", handler);
    server.Delete(".*", handler);
    server.Options(".*", handler);
}

void Service::stop()
{
    // Setting the flag under the mutex sleepFor waits on means a sleeper cannot miss the wakeup
    // between its check and its wait.
    std::lock_guard lock(stopMutex_);
    stopping_ = true;
    stopCv_.notify_all();
}

bool Service::sleepFor(int ms)
{
    std::unique_lock lock(stopMutex_);
    // True when the whole time passed, false as soon as stop is called; once stopping, even a zero
    // wait returns false, which ends streamed bodies.
    return !stopCv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping_; });
}

void Service::handle(const httplib::Request& req, httplib::Response& res)
{
    // The raw target keeps the query exactly as the client encoded it.
    const std::string& target = req.target;
    size_t mark = target.find('?');
    std::string path = target.substr(0, mark);
    std::string query = mark == std::string::npos ? std::string() : target.substr(mark + 1);

    // Control requests are neither recorded nor subject to faults, so tests can inspect and reset
    // state while faults are in force.
    if (path.rfind("/__", 0) == 0) {
        handleControl(req, res, path);
        access_.write(req.method, path, std::to_string(res.status));
        return;
    }

    RecordedRequest record;
    record.method = req.method;
    record.path = path;
    record.query = query;
    record.params = ParsePairs(query);
    record.headers = json::object();
    // Names are lower-cased before merging, so headers differing only in case share one entry and
    // their values are joined with ", ".
    for (const auto& [name, value] : req.headers) {
        std::string key = Lower(name);
        if (kPseudoHeaders.count(key))
            continue;
        auto& slot = record.headers[key];
        slot = slot.is_string() ? slot.get<std::string>() + ", " + value : value;
    }
    record.body = req.body;
    record.form = json::object();
    // A prefix match on the lower-cased type also accepts parameters such as "; charset=utf-8".
    if (Lower(req.get_header_value("Content-Type")).rfind("application/x-www-form-urlencoded", 0) == 0)
        record.form = ParsePairs(req.body);
    Call call{req, res, path, record.params, record.form};
    log_.add(std::move(record));

    // The fault is taken after logging, so a faulted request still shows in /__requests and still
    // uses up one of the fault's times.
    std::optional<Fault> fault = faults_.take(path);
    // A delay cut short by stop does not answer late; the connection is dropped so shutdown need
    // not wait for this reply.
    if (fault && fault->delayMs > 0 && !sleepFor(fault->delayMs)) {
        DropConnection(req.remote_addr, req.remote_port, req.local_port);
        // Asks httplib to end the connection after this handler instead of keeping it alive.
        res.set_header("Connection", "close");
        access_.write(req.method, path, "dropped (stopping)");
        return;
    }
    if (fault && fault->drop) {
        DropConnection(req.remote_addr, req.remote_port, req.local_port);
        res.set_header("Connection", "close");
        access_.write(req.method, path, "dropped");
        return;
    }
    if (fault && fault->streams()) {
        streamFault(*fault, res);
        access_.write(req.method, path, fault->endless ? "endless body" : "gzip bomb");
        return;
    }
    // Faults other than drop and streams edit the normal reply, so route runs first and applyFault
    // then overrides its status and body.
    route(call);
    if (fault)
        applyFault(*fault, res);
    access_.write(req.method, path, std::to_string(res.status));
}

void Service::handleControl(const httplib::Request& req, httplib::Response& res, const std::string& path)
{
    if (path == "/__requests" && req.method == "GET") {
        res.status = 200;
        res.set_content(Dump(log_.toJson()), kJsonType);
    } else if (path == "/__reset" && req.method == "POST") {
        faults_.clear();
        log_.clear();
        SendJson(res, 200, json{{"ok", true}});
    } else if (path == "/__control" && req.method == "POST") {
        // A body that is not JSON gets a 400 in the control format instead of an exception.
        json body = json::parse(req.body, nullptr, false);
        if (body.is_discarded()) {
            SendJson(res, 400, json{{"ok", false}, {"error", "the control body is not valid JSON"}});
            return;
        }
        try {
            // ParseFault runs before tokens are revoked, so an invalid body revokes nothing; it
            // has already checked revoke_tokens as a boolean, so value() cannot throw on its kind.
            std::optional<Fault> fault = ParseFault(body);
            if (body.value("revoke_tokens", false)) {
                std::lock_guard lock(mutex_);
                // Clearing tokens_ makes every issued token fail with 401 until the client logs in
                // again.
                tokens_.clear();
            }
            if (fault)
                faults_.add(std::move(*fault));
            SendJson(res, 200, json{{"ok", true}});
        } catch (const std::invalid_argument& e) {
            SendJson(res, 400, json{{"ok", false}, {"error", e.what()}});
        }
    } else {
        SendJson(res, 404, json{{"ok", false}, {"error", "no such control request"}});
    }
}

void Service::applyFault(const Fault& fault, httplib::Response& res) const
{
    // Order matters: status, then envelope members merged into the body so far, then malformed or
    // body, which replace it whole. Example: {"status":401} gives status 401 with a body in the
    // service's envelope carrying ret 0; {"ret":"1"} keeps the route's body and only makes ret a
    // text.
    bool envelope = fault.ret || fault.msg || fault.data;
    if (fault.status) {
        res.status = *fault.status;
        if (*fault.status >= 300 && !fault.body && !fault.malformed && !envelope)
            res.set_content(Dump(Envelope(0, StatusMessage(*fault.status))), kJsonType);
    }
    if (envelope) {
        // A body that is not a JSON object, such as a web page or an empty body, is replaced by an
        // object holding only the given members.
        json reply = json::parse(res.body, nullptr, false);
        if (!reply.is_object())
            reply = json::object();
        if (fault.ret)
            reply["ret"] = *fault.ret;
        if (fault.msg)
            reply["msg"] = *fault.msg;
        if (fault.data)
            reply["data"] = *fault.data;
        res.set_content(Dump(reply), kJsonType);
    }
    if (fault.malformed)
        res.set_content(kMalformedBody, kJsonType);
    if (fault.body)
        res.set_content(*fault.body, kJsonType);
}

void Service::streamFault(const Fault& fault, httplib::Response& res)
{
    // Status and headers are set now; the body comes from the provider, which httplib calls again
    // for each piece until done is called or it returns false.
    res.status = 200;
    // Not a type httplib compresses on its own: the body goes out as made here.
    const char* const type = "application/octet-stream";
    const int pause = fault.chunkDelayMs;
    if (fault.bombBytes) {
        res.set_header("Content-Encoding", "gzip");
        // shared_ptr because the provider is copied into a std::function and GzipBlanks cannot be
        // copied; the bomb lives as long as the provider.
        auto bomb = std::make_shared<GzipBlanks>(*fault.bombBytes);
        res.set_chunked_content_provider(type, [this, bomb, pause](size_t, httplib::DataSink& sink) {
            // Each call first waits the chunk delay; stop or a failed write returns false and ends
            // the reply. A call may write nothing while zlib still gathers input.
            if (!sleepFor(pause))
                return false;
            std::string piece = bomb->next();
            if (!piece.empty() && !sink.write(piece.data(), piece.size()))
                return false;
            if (bomb->done())
                sink.done();
            return true;
        });
        return;
    }
    // The endless body writes 64 KiB of blanks per call (kPieceBytes / 16) and never calls done,
    // so it ends only on stop or a failed write.
    auto blanks = std::make_shared<std::string>(kPieceBytes / 16, ' ');
    res.set_chunked_content_provider(type, [this, blanks, pause](size_t, httplib::DataSink& sink) {
        return sleepFor(pause) && sink.write(blanks->data(), blanks->size());
    });
}

void Service::route(Call& call)
{
    using Handler = void (Service::*)(Call&);
    struct Route {
        const char* method;
        const char* path;
        Handler handler;
    };
    // A listed path asked with another method gets 405; unlisted GET paths under /web/ go to
    // webPage, and everything else, inside or outside /api/, gets 404.
    static const Route routes[] = {
        {"GET", "/api/client/v3/version", &Service::getVersion},
        {"GET", "/api/client/v3/getconfig", &Service::getConfig},
        {"POST", "/api/client/v3/login", &Service::login},
        {"POST", "/api/client/v2/register", &Service::registerAccount},
        {"GET", "/api/client/v4/nodes", &Service::getNodes},
        {"GET", "/api/client/v3/authUser", &Service::authUser},
        {"GET", "/api/client/v3/refresh", &Service::refresh},
    };
    bool pathKnown = false;
    for (const auto& r : routes) {
        if (call.path != r.path)
            continue;
        pathKnown = true;
        if (call.req.method == r.method) {
            (this->*r.handler)(call);
            return;
        }
    }
    if (pathKnown) {
        SendJson(call.res, 405, Envelope(0, "请求方法不支持"));
    } else if (call.req.method == "GET" && call.path.rfind("/web/", 0) == 0) {
        webPage(call);
    } else {
        SendJson(call.res, 404, Envelope(0, "接口不存在"));
    }
}

// Takes "Bearer <token>" with the scheme in any case and any blanks after it: "bearer   abc" gives
// "abc". Returns a copy of the account, read under mutex_, so the caller holds no lock; every
// failure sends the 401 reply itself.
std::optional<Account> Service::requireToken(Call& call)
{
    std::string value = call.req.get_header_value("Authorization");
    size_t blank = value.find(' ');
    std::string token;
    if (blank != std::string::npos && Lower(value.substr(0, blank)) == "bearer") {
        size_t start = value.find_first_not_of(' ', blank);
        if (start != std::string::npos)
            token = value.substr(start);
    }
    if (!token.empty()) {
        std::lock_guard lock(mutex_);
        auto it = tokens_.find(token);
        if (it != tokens_.end())
            return accounts_.at(it->second);
    }
    SendJson(call.res, 401, Envelope(0, StatusMessage(401)));
    return std::nullopt;
}

// Callers must hold mutex_. Tokens never expire; only revoke_tokens removes them.
std::string Service::issueToken(const std::string& email)
{
    std::string token = RandomHex(24);
    tokens_[token] = email;
    return token;
}

json Service::loginData(const Account& account, const std::string& token) const
{
    // Starts from the fixture's login links, so a link member named access_token or user is
    // overwritten.
    json data = fixture_.loginLinks();
    data["access_token"] = token;
    data["user"] = account.user;
    return data;
}

// An Authorization header that is present but empty still goes through requireToken and gets 401.
void Service::getVersion(Call& call)
{
    // Without a token this is the client's probe of a live endpoint; with one, the token
    // must be good.
    if (call.req.has_header("Authorization") && !requireToken(call))
        return;
    SendJson(call.res, 200, Envelope(1, "获取成功", fixture_.version()));
}

void Service::getConfig(Call& call)
{
    SendJson(call.res, 200, Envelope(1, "获取成功", fixture_.config()));
}

void Service::login(Call& call)
{
    std::string email = Text(call.form, "email");
    std::string password = Text(call.form, "password");
    // Refusals keep status 200 and signal failure with ret 0.
    if (email.empty() || password.empty()) {
        SendJson(call.res, 200, Envelope(0, "邮箱或者密码不能为空"));
        return;
    }
    // The lock covers the lookup and issueToken, which writes tokens_.
    std::lock_guard lock(mutex_);
    auto it = accounts_.find(email);
    if (it == accounts_.end() || it->second.password != password) {
        SendJson(call.res, 200, Envelope(0, "邮箱或者密码错误"));
        return;
    }
    SendJson(call.res, 200, Envelope(1, "登录成功", loginData(it->second, issueToken(email))));
}

void Service::registerAccount(Call& call)
{
    std::string email = Text(call.form, "email");
    std::string password = Text(call.form, "password");
    if (email.empty() || password.empty()) {
        SendJson(call.res, 200, Envelope(0, "邮箱或者密码不能为空"));
        return;
    }
    size_t at = email.find('@');
    // Only a rough shape check: some text on each side of the first '@'. "a@b" passes; "@b" and
    // "a@" fail.
    if (at == std::string::npos || at == 0 || at + 1 == email.size()) {
        SendJson(call.res, 200, Envelope(0, "邮箱格式不正确"));
        return;
    }
    std::lock_guard lock(mutex_);
    if (accounts_.count(email)) {
        SendJson(call.res, 200, Envelope(0, "该邮箱已被注册"));
        return;
    }
    // The new account copies the new_account template, then gets a fresh id, the email as account,
    // a random UUID and a 16-digit random hex passwd. It lives only in memory, and /__reset does
    // not remove it.
    Account account = fixture_.newAccount();
    account.email = email;
    account.password = password;
    account.user["id"] = nextUserId_++;
    account.user["account"] = email;
    account.user["uuid"] = RandomUuid();
    account.user["passwd"] = RandomHex(8);
    accounts_[email] = account;
    SendJson(call.res, 200, Envelope(1, "注册成功", loginData(account, issueToken(email))));
}

void Service::getNodes(Call& call)
{
    std::optional<Account> account = requireToken(call);
    if (!account)
        return;
    // Only a client that says it knows VLESS gets the VLESS nodes.
    bool vless = Text(call.params, "vless") == "1";
    json nodes = json::array();
    for (const auto& node : fixture_.nodes()) {
        // Load checked that every node has an integer id, so this get cannot throw.
        int id = node["id"].get<int>();
        if (account->nodeIds && std::find(account->nodeIds->begin(), account->nodeIds->end(), id) ==
                                    account->nodeIds->end())
            continue;
        // Only the query text "1" counts as vless; "true" or a missing parameter hides nodes whose
        // vless member equals 1.
        auto flag = node.find("vless");
        if (!vless && flag != node.end() && *flag == 1)
            continue;
        nodes.push_back(node);
    }
    SendJson(call.res, 200, Envelope(1, "获取成功", std::move(nodes)));
}

void Service::authUser(Call& call)
{
    std::optional<Account> account = requireToken(call);
    if (!account)
        return;
    auto enable = account->user.find("enable");
    // A missing enable or any value other than 1 gives ret 0, still with status 200.
    if (enable != account->user.end() && *enable == 1)
        SendJson(call.res, 200, Envelope(1, "验证成功", json::object()));
    else
        SendJson(call.res, 200, Envelope(0, "账户已过期或已被禁用,请续费后再连接"));
}

void Service::refresh(Call& call)
{
    std::optional<Account> account = requireToken(call);
    if (!account)
        return;
    std::string value = call.req.get_header_value("Authorization");
    // The same token is returned, not a new one; requireToken succeeded, so the header holds a
    // blank followed by the token and this cut finds it.
    std::string token = value.substr(value.find_first_not_of(' ', value.find(' ')));
    SendJson(call.res, 200, Envelope(1, "刷新成功", loginData(*account, token)));
}

void Service::webPage(Call& call)
{
    // The pages the client opens in a browser. The link may carry the user's e-mail and
    // password in its query; the page shows neither.
    std::string name = call.path.substr(5);
    // The name is what follows "/web/", and the query is ignored. Only letters, digits, '-' and
    // '_' are accepted, so the name goes into the HTML below without escaping; an empty name gets
    // 404.
    bool plain = !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '-' || c == '_';
    });
    if (!plain) {
        call.res.status = 404;
        call.res.set_content("no such page\n", "text/plain; charset=utf-8");
        return;
    }
    call.res.status = 200;
    call.res.set_content("<!doctype html>\n<html><head><meta charset=\"utf-8\"><title>velmor test service</title>"
                         "</head><body><h1>velmor test service</h1><p>page: " +
                             name + "</p></body></html>\n",
                         "text/html; charset=utf-8");
}

} // namespace velmor::testservice
