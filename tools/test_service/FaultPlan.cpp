/*
 * Turns a control body into a Fault and keeps the active faults for the request handlers.
 * ParseFault checks each member's kind and range, notes whether any member changes a reply, and
 * rejects combinations that cannot be sent together; the caller then hands the result to
 * FaultPlan::add. FaultPlan::take runs once per request and counts down a fault's remaining uses,
 * so add, take and clear share one deque under a single mutex.
 */
#include "FaultPlan.h"

#include <set>
#include <stdexcept>
#include <utility>

namespace velmor::testservice {

namespace {

// Accepts only JSON integers, read as long long before the range check, so a value beyond int is
// refused rather than narrowed, and 2.0 or "5" fail the kind check. Example: ReadInt(0, "times",
// 1, 1000000) throws "\"times\" must be from 1 to 1000000".
int ReadInt(const nlohmann::json& value, const char* key, int low, int high)
{
    if (!value.is_number_integer())
        throw std::invalid_argument(std::string("\"") + key + "\" must be an integer");
    auto n = value.get<long long>();
    if (n < low || n > high)
        throw std::invalid_argument(std::string("\"") + key + "\" must be from " + std::to_string(low) + " to " +
                                    std::to_string(high));
    return static_cast<int>(n);
}

bool ReadBool(const nlohmann::json& value, const char* key)
{
    if (!value.is_boolean())
        throw std::invalid_argument(std::string("\"") + key + "\" must be true or false");
    return value.get<bool>();
}

} // namespace

// An empty path matches API paths only: "/api/client/v3/login" matches, "/web/help" does not. A
// set path must equal the request path exactly, and handle passes the path already cut at '?', so
// the query plays no part.
bool Fault::matches(const std::string& requestPath) const
{
    if (path.empty())
        return requestPath.rfind("/api/", 0) == 0;
    return path == requestPath;
}

std::optional<Fault> ParseFault(const nlohmann::json& control)
{
    // Unknown members are refused, so a misspelt key such as "delay" fails loudly instead of being
    // ignored.
    static const std::set<std::string> known = {"path", "times", "status", "delay_ms", "drop", "malformed",
                                                "body", "ret", "msg", "data", "revoke_tokens",
                                                "bomb_bytes", "endless", "chunk_delay_ms"};
    if (!control.is_object())
        throw std::invalid_argument("the control body must be a JSON object");
    for (const auto& item : control.items()) {
        if (!known.count(item.key()))
            throw std::invalid_argument("unknown member \"" + item.key() + "\"");
    }

    Fault fault;
    // acts becomes true only for members that change the reply; path, times and chunk_delay_ms
    // only shape a fault, and a zero delay or a false flag counts as no action.
    bool acts = false;
    if (control.contains("path")) {
        const auto& path = control["path"];
        if (!path.is_string() || path.get<std::string>().rfind('/', 0) != 0)
            throw std::invalid_argument("\"path\" must be a text beginning with /");
        fault.path = path.get<std::string>();
    }
    if (control.contains("times"))
        fault.times = ReadInt(control["times"], "times", 1, 1000000);
    if (control.contains("status")) {
        fault.status = ReadInt(control["status"], "status", 100, 599);
        acts = true;
    }
    if (control.contains("delay_ms")) {
        fault.delayMs = ReadInt(control["delay_ms"], "delay_ms", 0, 600000);
        acts = acts || fault.delayMs > 0;
    }
    if (control.contains("drop")) {
        fault.drop = ReadBool(control["drop"], "drop");
        acts = acts || fault.drop;
    }
    if (control.contains("malformed")) {
        fault.malformed = ReadBool(control["malformed"], "malformed");
        acts = acts || fault.malformed;
    }
    if (control.contains("body")) {
        if (!control["body"].is_string())
            throw std::invalid_argument("\"body\" must be a text");
        fault.body = control["body"].get<std::string>();
        acts = true;
    }
    // The envelope members take any JSON value, so the client's readers can be fed the
    // wrong kinds ("ret" as a text, "msg" as a number, "data" as an array).
    const std::pair<const char*, std::optional<nlohmann::json>*> members[] = {
        {"ret", &fault.ret}, {"msg", &fault.msg}, {"data", &fault.data}};
    for (const auto& [key, slot] : members) {
        if (control.contains(key)) {
            *slot = control[key];
            acts = true;
        }
    }
    if (control.contains("bomb_bytes")) {
        const auto& bytes = control["bomb_bytes"];
        if (!bytes.is_number_integer() || bytes.get<long long>() < 1 || bytes.get<long long>() > (1LL << 40))
            throw std::invalid_argument("\"bomb_bytes\" must be an integer from 1 to 2^40");
        fault.bombBytes = bytes.get<long long>();
        acts = true;
    }
    if (control.contains("endless")) {
        fault.endless = ReadBool(control["endless"], "endless");
        acts = acts || fault.endless;
    }
    if (control.contains("chunk_delay_ms"))
        fault.chunkDelayMs = ReadInt(control["chunk_delay_ms"], "chunk_delay_ms", 0, 60000);
    // Checked after every member is read, so the order of keys in the body does not matter. Only
    // the delay may come with a streamed body, and a gzip bomb and an endless body exclude each
    // other.
    if (fault.streams() && (fault.drop || fault.malformed || fault.body || fault.status || fault.ret || fault.msg ||
                               fault.data || (fault.bombBytes && fault.endless)))
        throw std::invalid_argument("a streamed body (\"bomb_bytes\" or \"endless\") takes no other reply action");
    if (fault.drop && (fault.malformed || fault.body || fault.status || fault.ret || fault.msg || fault.data))
        throw std::invalid_argument("\"drop\" sends nothing, so it takes no reply members");
    if (fault.malformed && fault.body)
        throw std::invalid_argument("\"malformed\" and \"body\" exclude each other");
    // Read only to check that it is a boolean; handleControl reads the value itself once this call
    // succeeds.
    if (control.contains("revoke_tokens"))
        ReadBool(control["revoke_tokens"], "revoke_tokens");
    // A body with revoke_tokens and no action gives nullopt, so tokens are revoked without adding
    // a fault; {"times": 3} alone, or {"delay_ms": 0}, throws.
    if (!acts) {
        if (control.contains("revoke_tokens"))
            return std::nullopt;
        throw std::invalid_argument("no fault given");
    }
    return fault;
}

void FaultPlan::add(Fault fault)
{
    std::lock_guard lock(mutex_);
    faults_.push_back(std::move(fault));
}

std::optional<Fault> FaultPlan::take(const std::string& path)
{
    std::lock_guard lock(mutex_);
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        if (!it->matches(path))
            continue;
        // The copy is made before the count drops. Example: times 2 serves two requests, the
        // second erasing the entry; a fault without times stays until clear.
        Fault taken = *it;
        if (it->times && --*it->times == 0)
            faults_.erase(it);
        return taken;
    }
    return std::nullopt;
}

void FaultPlan::clear()
{
    std::lock_guard lock(mutex_);
    faults_.clear();
}

} // namespace velmor::testservice
