/*
 * Serves an HTTP control interface on its own thread. start binds the port first and then runs the
 * server loop. Each request passes the secret check in a pre-routing handler before anything else.
 * GET, PUT and PATCH are then dispatched by path, and every other method gets 404. Reads,
 * selection and delay records go to CoreState. Loading a configuration and changing general
 * settings go to CoreControl, whose refusal text becomes a 400 answer. stop ends the loop and
 * joins the thread, and the destructor calls it.
 */
#include "Controller.h"

#include "CoreState.h"
#include "DelayTest.h"
#include "Net.h"
#include "Output.h"
#include "SafePaths.h"
#include "Sockets.h"
#include "SystemText.h"

#include <charconv>
#include <chrono>
#include <cstring>
#include <filesystem>

#include <httplib.h>

namespace velmor::standin {

namespace {

using nlohmann::json;

constexpr const char* kVersion = "velmor-stand-in-1.0";
constexpr const char* kBodyInvalid = "Body invalid";
constexpr const char* kProxiesPrefix = "/proxies/";
constexpr const char* kDelaySuffix = "/delay";

// The dump uses no indentation and no ASCII escaping. Invalid UTF-8 is replaced rather than
// throwing.
void Reply(httplib::Response& response, int status, const json& body)
{
    response.status = status;
    // Names come from configuration files and may hold any bytes; the answer stays valid JSON.
    response.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace), "application/json; charset=utf-8");
}

void Message(httplib::Response& response, int status, const std::string& text)
{
    Reply(response, status, json{{"message", text}});
}

void NotFound(httplib::Response& response)
{
    Message(response, 404, "resource not found");
}

// The request's JSON object, or nothing when the body is not one.
std::optional<json> BodyObject(const httplib::Request& request)
{
    // With exceptions turned off, malformed JSON comes back as a discarded value and never throws.
    // Arrays and plain values are refused as well.
    json body = json::parse(request.body, nullptr, false);
    if (body.is_discarded() || !body.is_object())
        return std::nullopt;
    return body;
}

// Returning early on different sizes reveals only the length, never the content.
bool SameText(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    // Every byte is compared whatever the first difference, so timing tells nothing of the secret.
    unsigned char diff = 0;
    for (size_t i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

json GeneralJson(const GeneralConfig& g)
{
    // redir-port and tproxy-port are always reported as 0.
    return json{{"port", g.port},
                {"socks-port", g.socksPort},
                {"redir-port", 0},
                {"tproxy-port", 0},
                {"mixed-port", g.mixedPort},
                {"allow-lan", g.allowLan},
                {"bind-address", g.bindAddress},
                {"mode", g.mode},
                {"log-level", g.logLevel}};
}

bool EndsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

Controller::Controller(CoreState& state, CoreControl& control, std::string secret)
    : state_(state), control_(control), secret_(std::move(secret))
{
}

Controller::~Controller()
{
    stop();
}

bool Controller::start(const std::string& host, uint16_t port, std::string& error)
{
    server_ = std::make_unique<httplib::Server>();
    // Bodies larger than 1 MiB are refused by the library before any handler runs.
    server_->set_payload_max_length(1 << 20);
    // An idle kept-alive connection holds up the stop for this long; the program gives the
    // core 3 s to end.
    server_->set_keep_alive_timeout(1);
    // This handler runs before routing, so an unauthorised request gets 401 even for an unknown
    // path or method.
    server_->set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
        if (authorized(request))
            return httplib::Server::HandlerResponse::Unhandled;
        Message(response, 401, "Unauthorized");
        return httplib::Server::HandlerResponse::Handled;
    });
    // Every path is caught here, and the real dispatch happens inside onGet, onPut and onPatch.
    server_->Get(".*", [this](const httplib::Request& q, httplib::Response& r) { onGet(q, r); });
    server_->Put(".*", [this](const httplib::Request& q, httplib::Response& r) { onPut(q, r); });
    server_->Patch(".*", [this](const httplib::Request& q, httplib::Response& r) { onPatch(q, r); });
    auto notFound = [](const httplib::Request&, httplib::Response& r) { NotFound(r); };
    server_->Post(".*", notFound);
    server_->Delete(".*", notFound);
    server_->Options(".*", notFound);

#ifndef _WIN32
    // The library's own choice, SO_REUSEPORT, lets a second listener of the same user share
    // the port (another core's controller) and the requests then go to either; a core's
    // controller has its port alone, or does not start.
    server_->set_socket_options([](int fd) { SetSocketOption(fd, SOL_SOCKET, SO_REUSEADDR, 1); });
#endif
    // An empty host means every IPv4 interface.
    const std::string bindHost = host.empty() ? "0.0.0.0" : host;
    if (!server_->bind_to_port(bindHost, port)) {
        error = "listen tcp " + JoinHostPort(bindHost, port) + ": address in use or not available";
        // Clearing the server makes a later stop() return at once.
        server_.reset();
        return false;
    }
    // The thread uses server_, so stop() joins the thread before it resets server_.
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // A stop before the server loop runs would be lost, so the loop must be running first.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // After 10 seconds without the loop running, start still returns true.
    while (!server_->is_running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

// stop can be called more than once: after the first call server_ is null and it returns at once.
void Controller::stop()
{
    if (!server_)
        return;
    server_->stop();
    if (thread_.joinable())
        thread_.join();
    server_.reset();
}

bool Controller::authorized(const httplib::Request& request) const
{
    // With no secret set, every request is allowed.
    if (secret_.empty())
        return true;
    // The header must match exactly and is case-sensitive: for the secret "abc" only "Bearer abc"
    // passes.
    return SameText(request.get_header_value("Authorization"), "Bearer " + secret_);
}

void Controller::onGet(const httplib::Request& request, httplib::Response& response)
{
    const std::string& path = request.path;
    if (path == "/version")
        return Reply(response, 200, json{{"meta", true}, {"version", kVersion}});
    if (path == "/configs")
        return Reply(response, 200, GeneralJson(state_.general()));
    if (path == "/proxies")
        return Reply(response, 200, state_.proxiesJson());
    if (path == "/providers/rules")
        return Reply(response, 200, state_.ruleProvidersJson());
    // For example, "/proxies/GLOBAL/delay" gives the name "GLOBAL/delay" and the proxy "GLOBAL".
    // If no proxy has the shortened name, the whole name is looked up as a proxy below.
    if (path.rfind(kProxiesPrefix, 0) == 0) {
        const std::string name = path.substr(std::strlen(kProxiesPrefix));
        if (EndsWith(name, kDelaySuffix)) {
            const std::string proxy = name.substr(0, name.size() - std::strlen(kDelaySuffix));
            if (state_.hasProxy(proxy))
                return getDelay(proxy, request, response);
        }
        if (auto entry = state_.proxyJson(name))
            return Reply(response, 200, *entry);
    }
    NotFound(response);
}

void Controller::onPut(const httplib::Request& request, httplib::Response& response)
{
    if (request.path == "/configs")
        return putConfigs(request, response);
    if (request.path.rfind(kProxiesPrefix, 0) == 0)
        return putProxy(request.path.substr(std::strlen(kProxiesPrefix)), request, response);
    NotFound(response);
}

void Controller::onPatch(const httplib::Request& request, httplib::Response& response)
{
    if (request.path != "/configs")
        return NotFound(response);
    auto body = BodyObject(request);
    if (!body)
        return Message(response, 400, kBodyInvalid);
    if (auto refused = control_.patchGeneral(*body))
        return Message(response, 400, *refused);
    // 204 carries no body.
    response.status = 204;
}

void Controller::putConfigs(const httplib::Request& request, httplib::Response& response)
{
    // "force" is accepted; the listeners always follow the loaded file here.
    auto body = BodyObject(request);
    if (!body)
        return Message(response, 400, kBodyInvalid);
    // An absent key gives null, which counts as "not given".
    const json path = body->value("path", json());
    const json payload = body->value("payload", json());
    if ((!path.is_null() && !path.is_string()) || (!payload.is_null() && !payload.is_string()))
        return Message(response, 400, kBodyInvalid);

    std::optional<std::string> refused;
    // A non-empty payload wins, and path is then ignored.
    if (payload.is_string() && !payload.get<std::string>().empty()) {
        refused = control_.loadText(payload.get<std::string>());
    } else {
        std::string file = path.is_string() ? path.get<std::string>() : std::string();
        // With no path given, the file the core was started with is reloaded, and it goes through
        // the same checks.
        if (file.empty())
            file = control_.startFile();
        if (file.empty() || !PathFromUtf8(file).is_absolute())
            return Message(response, 400, "path is not an absolute path");
        // A current core reads only below its home directory and the folders of SAFE_PATHS,
        // also when the file is the one it was started with.
        if (!IsSafePath(control_.home(), file))
            return Message(response, 400, std::string(kNotSafePath) + ": " + file);
        refused = control_.loadFile(file);
    }
    if (refused)
        return Message(response, 400, *refused);
    response.status = 204;
}

void Controller::putProxy(const std::string& name, const httplib::Request& request, httplib::Response& response)
{
    // The proxy is checked before the body, so an unknown proxy gets 404 even when the body is
    // bad.
    if (!state_.hasProxy(name))
        return NotFound(response);
    auto body = BodyObject(request);
    // A missing or non-object body leaves member null, which gives 400.
    const json member = body ? body->value("name", json()) : json();
    if (!member.is_string())
        return Message(response, 400, kBodyInvalid);
    const std::string memberName = member.get<std::string>();
    // Each of the four results returns, and every case has its own answer.
    switch (state_.select(name, memberName)) {
    case CoreState::SelectResult::Selected:
        PrintLine("selected '" + memberName + "' in '" + name + "'");
        response.status = 204;
        return;
    case CoreState::SelectResult::NoSuchProxy:
        return NotFound(response);
    case CoreState::SelectResult::NotSelector:
        return Message(response, 400, "Must be a Selector");
    case CoreState::SelectResult::NotMember:
        return Message(response, 400, "Selector update error: proxy not exist");
    }
}

void Controller::getDelay(const std::string& name, const httplib::Request& request, httplib::Response& response)
{
    const std::string url = request.get_param_value("url");
    const std::string timeoutText = request.get_param_value("timeout");
    int timeoutMs = 0;
    // The timeout must be all digits and positive. "1500" is accepted, while "15x", "0" and "-5"
    // are refused.
    auto [end, ec] = std::from_chars(timeoutText.data(), timeoutText.data() + timeoutText.size(), timeoutMs);
    if (url.empty() || ec != std::errc() || end != timeoutText.data() + timeoutText.size() || timeoutMs <= 0)
        return Message(response, 400, kBodyInvalid);

    const std::string leaf = state_.leafOf(name);
    DelayOutcome outcome;
    // Leaves that reject are not measured. The outcome keeps its default kind, and the text
    // "rejected" appears in the log line.
    if (leaf == "REJECT" || leaf == "REJECT-DROP") {
        outcome.text = "rejected";
    } else {
        // Every proxy here connects directly, so its delay is the target's own.
        outcome = MeasureDelay(url, timeoutMs);
    }
    if (outcome.kind == DelayOutcome::Kind::BadUrl)
        return Message(response, 400, kBodyInvalid);
    // The delay is recorded before the answer is sent. Time-outs and failures are recorded as 0.
    state_.recordDelay(name, outcome.kind == DelayOutcome::Kind::Answered ? outcome.delayMs : 0);
    // An answer gives 200 with the delay, a time-out gives 504, and any other outcome gives 503.
    switch (outcome.kind) {
    case DelayOutcome::Kind::Answered:
        PrintLine("delay of '" + name + "': " + std::to_string(outcome.delayMs) + " ms");
        return Reply(response, 200, json{{"delay", outcome.delayMs}});
    case DelayOutcome::Kind::TimedOut:
        PrintLine("delay of '" + name + "': time-out");
        return Message(response, 504, "Timeout");
    default:
        PrintLine("delay of '" + name + "': failed (" + outcome.text + ")");
        return Message(response, 503, "An error occurred in the delay test");
    }
}

} // namespace velmor::standin
