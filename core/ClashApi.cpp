#include "core/ClashApi.h"

#include <utility>

#include <nlohmann/json.hpp>

#include "app/FailureReport.h"
#include "app/Util.h"
#include "service/http/HttpRequest.h"
#include "service/http/UrlEncoding.h"

using nlohmann::json;

namespace {

constexpr char kSource[] = "ClashApi";
// HTTP_E_STATUS_UNEXPECTED: the controller answered with a status the read does not take.
constexpr HRESULT kHttpStatusUnexpected = static_cast<HRESULT>(0x80190001u);

constexpr int kStatusOk = 200;
constexpr int kStatusNoContent = 204;

// The proxy group every configuration of ours names; the node is selected inside it.
constexpr char kSelectPath[] = "/proxies/Proxy";
constexpr char kConfigsPath[] = "/configs";

// Compact, and non-ASCII text stays UTF-8; text that is not valid UTF-8 throws.
std::string OneMemberBody(const char* key, json value)
{
    json body = json::object();
    body[key] = std::move(value);
    return body.dump();
}

} // namespace

ClashApi::ClashApi(int32_t controllerPort, std::string secret) : ClashApi(controllerPort, std::move(secret), Tuning{})
{
}

ClashApi::ClashApi(int32_t controllerPort, std::string secret, Tuning tuning)
    : baseUrl_("http://127.0.0.1:" + std::to_string(controllerPort)),
      secret_(std::move(secret)),
      tuning_(std::move(tuning))
{
}

http::HttpReply ClashApi::Send(Method method, const std::string& path, const std::string* body) const
{
    http::HttpParams params;
    params.url = baseUrl_ + path;
    params.timeout = tuning_.timeout;
    if (!secret_.empty())
        params.headers.push_back({"Authorization", "Bearer " + secret_});

    http::HttpRequest request;
    switch (method) {
    case Method::Put:
        return request.Put(params, *body);
    case Method::Patch:
        return request.Patch(params, *body);
    case Method::Get:
        break;
    }
    return request.Get(params);
}

std::string ClashApi::ReadOk(const std::string& path, int line) const
{
    http::HttpReply reply = Send(Method::Get, path, nullptr);
    // A transport failure has no status and lands here too.
    if (reply.status != kStatusOk)
        ThrowIfFailed(kHttpStatusUnexpected, kSource, line);
    return std::move(reply.body);
}

bool ClashApi::ReloadConfig(const std::u16string& path) const
{
    try {
        const std::string body = OneMemberBody("path", WideToUtf8(path));
        return Send(Method::Put, kConfigsPath, &body).status == kStatusNoContent;
    } catch (...) {
        ReportCaughtException(kSource, 61);
        return false;
    }
}

bool ClashApi::SelectProxy(const std::string& name) const
{
    try {
        const std::string body = OneMemberBody("name", name);
        return Send(Method::Put, kSelectPath, &body).status == kStatusNoContent;
    } catch (...) {
        // The connection manager shows its own text for any refusal; nothing to report.
        return false;
    }
}

std::string ClashApi::GetVersion() const
{
    const json reply = json::parse(ReadOk("/version", 27));
    return reply.at("version").get<std::string>();
}

CoreConfigs ClashApi::GetConfigs() const
{
    const json reply = json::parse(ReadOk(kConfigsPath, 38));
    return reply.get<CoreConfigs>();
}

CoreProxies ClashApi::GetProxies() const
{
    const json reply = json::parse(ReadOk("/proxies", 126));
    return reply.get<CoreProxies>();
}

uint16_t ClashApi::GetDelay(const std::string& name) const
{
    // The round trip through UTF-16 lets only valid UTF-8 out (a failure report otherwise).
    const std::string checked = name.empty() ? name : WideToUtf8(Utf8ToWide(name));
    // A node name comes from the service: encoded as one path segment, a "/", "?", "#" or
    // blank in it cannot turn the request into another one. The core decodes it.
    const std::string path =
        "/proxies/" + http::PercentEncode(checked) + "/delay?timeout=5000&url=" + tuning_.latencyTestUrl;
    const json reply = json::parse(ReadOk(path, 116));
    const json& delay = reply.at("delay");
    if (!delay.is_number())
        throw json::type_error::create(302, std::string("type must be number, but is ") + delay.type_name(), &delay);
    return ReadControllerUInt16(delay);
}

bool ClashApi::SetMode(CoreMode mode) const
{
    const std::string body = OneMemberBody("mode", json(mode));
    return Send(Method::Patch, kConfigsPath, &body).status == kStatusNoContent;
}

bool ClashApi::SetLogLevel(CoreLogLevel level) const
{
    const std::string body = OneMemberBody("log-level", json(level));
    return Send(Method::Patch, kConfigsPath, &body).status == kStatusNoContent;
}

bool ClashApi::SetAllowLan(bool allow) const
{
    const std::string body = OneMemberBody("allow-lan", json(allow));
    return Send(Method::Patch, kConfigsPath, &body).status == kStatusNoContent;
}
