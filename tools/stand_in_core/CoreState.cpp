/*
 * Holds the loaded configuration behind one mutex and derives from it the group table, the choices
 * made in select groups, the delay histories, the controller's JSON views and the route of each
 * connection. replace builds a new group table that adds a GLOBAL select group, keeps only the
 * choices that are still valid, and drops the histories of names that are gone. Methods named
 * Locked, together with nowOf and entryJson, expect the mutex to be held already, and the public
 * methods take it once before calling them.
 */
#include "CoreState.h"

#include "ProxyChecks.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace velmor::standin {

namespace {

using nlohmann::json;

// Entries a delay history keeps, as in the family.
constexpr size_t kHistoryLength = 10;

// A type that is not listed, including "http", is reported as "Http".
const char* ProxyTypeName(const std::string& type)
{
    if (type == "ss")
        return "Shadowsocks";
    if (type == "trojan")
        return "Trojan";
    if (type == "vmess")
        return "Vmess";
    if (type == "vless")
        return "Vless";
    if (type == "socks5")
        return "Socks5";
    return "Http";
}

// A type that is not listed is reported as "LoadBalance".
const char* GroupTypeName(const std::string& type)
{
    if (type == "select")
        return "Selector";
    if (type == "url-test")
        return "URLTest";
    if (type == "fallback")
        return "Fallback";
    return "LoadBalance";
}

// Any other name is reported as "Compatible".
const char* BuiltInTypeName(const std::string& name)
{
    if (name == "DIRECT")
        return "Direct";
    if (name == "REJECT")
        return "Reject";
    if (name == "REJECT-DROP")
        return "RejectDrop";
    if (name == "PASS")
        return "Pass";
    return "Compatible";
}

std::string UtcNow()
{
    auto now = std::chrono::system_clock::now();
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // The milliseconds since the epoch, taken modulo 1000, give the fraction of the second, e.g. a
    // stamp ending "12:05:09.042Z".
    auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    ::gmtime_r(&seconds, &tm);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(millis));
    return text;
}

} // namespace

void CoreState::replace(CoreConfig config)
{
    // The table is built before the lock is taken, so the lock is held only for the swap.
    std::map<std::string, Group> groups;
    // GLOBAL lists DIRECT and REJECT, then every proxy, then every group, in the order of the
    // configuration.
    Group global{"select", {"DIRECT", "REJECT"}};
    for (const auto& p : config.proxies)
        global.members.push_back(p.name);
    for (const auto& g : config.groups) {
        global.members.push_back(g.name);
        groups[g.name] = Group{g.type, g.members};
    }
    // Assigned after the loop, so a configured group with the same name is replaced by the built
    // one.
    groups[kGlobalGroup] = std::move(global);

    std::lock_guard lock(mutex_);
    std::map<std::string, std::string> kept;
    // A choice survives only when its group still exists, is still a select group and still lists
    // that member; all other choices fall back to the first member.
    for (const auto& [name, member] : selected_) {
        auto it = groups.find(name);
        if (it != groups.end() && it->second.type == "select" &&
            std::find(it->second.members.begin(), it->second.members.end(), member) != it->second.members.end())
            kept[name] = member;
    }
    config_ = std::move(config);
    groups_ = std::move(groups);
    selected_ = std::move(kept);
    // Runs after config_ and groups_ are replaced, because hasProxyLocked reads the new ones.
    std::erase_if(history_, [this](const auto& item) { return !hasProxyLocked(item.first); });
}

GeneralConfig CoreState::general() const
{
    std::lock_guard lock(mutex_);
    return config_.general;
}

void CoreState::setGeneral(const GeneralConfig& general)
{
    std::lock_guard lock(mutex_);
    config_.general = general;
}

bool CoreState::hasProxyLocked(const std::string& name) const
{
    if (groups_.count(name))
        return true;
    for (const auto& builtIn : BuiltInProxyNames())
        if (builtIn == name)
            return true;
    for (const auto& p : config_.proxies)
        if (p.name == name)
            return true;
    return false;
}

bool CoreState::hasProxy(const std::string& name) const
{
    std::lock_guard lock(mutex_);
    return hasProxyLocked(name);
}

std::string CoreState::nowOf(const std::string& group) const
{
    // The group must exist; at throws otherwise.
    const Group& g = groups_.at(group);
    if (g.type == "select") {
        auto it = selected_.find(group);
        if (it != selected_.end())
            return it->second;
    }
    // A group other than select, or a select group with no choice, uses its first member, and an
    // empty group uses DIRECT.
    return g.members.empty() ? std::string("DIRECT") : g.members.front();
}

std::string CoreState::leafOfLocked(const std::string& name) const
{
    std::string current = name;
    // Groups cannot form loops (the loader refuses them); the bound is only a safety net.
    for (int depth = 0; depth < 64 && groups_.count(current); ++depth)
        current = nowOf(current);
    return current;
}

std::string CoreState::leafOf(const std::string& name) const
{
    std::lock_guard lock(mutex_);
    return leafOfLocked(name);
}

json CoreState::entryJson(const std::string& name) const
{
    // Groups and built-in names report udp true; alive stays true until a history exists.
    json entry = {{"name", name}, {"udp", true}, {"alive", true}};
    json history = json::array();
    auto h = history_.find(name);
    if (h != history_.end()) {
        for (const auto& d : h->second)
            history.push_back({{"time", d.time}, {"delay", d.delay}});
        if (!h->second.empty())
            entry["alive"] = h->second.back().delay > 0;
    }
    entry["history"] = std::move(history);

    auto g = groups_.find(name);
    if (g != groups_.end()) {
        entry["type"] = GroupTypeName(g->second.type);
        entry["all"] = g->second.members;
        // A load balancer has no single member in use, so the family shows none.
        if (g->second.type != "load-balance")
            entry["now"] = nowOf(name);
        return entry;
    }
    for (const auto& p : config_.proxies) {
        if (p.name == name) {
            entry["type"] = ProxyTypeName(p.type);
            entry["udp"] = p.udp;
            return entry;
        }
    }
    entry["type"] = BuiltInTypeName(name);
    return entry;
}

json CoreState::proxiesJson() const
{
    std::lock_guard lock(mutex_);
    json proxies = json::object();
    // Built-in names come first, then proxies, then groups, so a later entry with the same name
    // overwrites an earlier one.
    for (const auto& name : BuiltInProxyNames())
        proxies[name] = entryJson(name);
    for (const auto& p : config_.proxies)
        proxies[p.name] = entryJson(p.name);
    for (const auto& [name, group] : groups_)
        proxies[name] = entryJson(name);
    return json{{"proxies", std::move(proxies)}};
}

std::optional<json> CoreState::proxyJson(const std::string& name) const
{
    std::lock_guard lock(mutex_);
    if (!hasProxyLocked(name))
        return std::nullopt;
    return entryJson(name);
}

json CoreState::ruleProvidersJson() const
{
    std::lock_guard lock(mutex_);
    json providers = json::object();
    for (const auto& [name, p] : config_.providers) {
        // Types other than http and file are reported as Inline, and behaviors other than ipcidr
        // and domain as Classical.
        const char* vehicle = p.type == "http" ? "HTTP" : p.type == "file" ? "File" : "Inline";
        std::string behavior = p.behavior == "ipcidr" ? "IPCIDR" : p.behavior == "domain" ? "Domain" : "Classical";
        providers[name] = {{"name", name},
                           {"type", "Rule"},
                           {"vehicleType", vehicle},
                           {"behavior", behavior},
                           {"format", p.format},
                           {"ruleCount", p.ruleCount()},
                           {"loaded", p.loaded},
                           {"updatedAt", "0001-01-01T00:00:00Z"}};
    }
    return json{{"providers", std::move(providers)}};
}

CoreState::SelectResult CoreState::select(const std::string& group, const std::string& member)
{
    std::lock_guard lock(mutex_);
    auto g = groups_.find(group);
    // A name that exists but is not a group, such as DIRECT, gives NotSelector rather than
    // NoSuchProxy.
    if (g == groups_.end())
        return hasProxyLocked(group) ? SelectResult::NotSelector : SelectResult::NoSuchProxy;
    if (g->second.type != "select")
        return SelectResult::NotSelector;
    const auto& members = g->second.members;
    if (std::find(members.begin(), members.end(), member) == members.end())
        return SelectResult::NotMember;
    // Overwrites any earlier choice for that group.
    selected_[group] = member;
    return SelectResult::Selected;
}

void CoreState::recordDelay(const std::string& name, int delay)
{
    std::lock_guard lock(mutex_);
    // Creates a history for any name given, without checking it; the next replace drops the
    // histories of names that no longer exist.
    auto& history = history_[name];
    history.push_back({UtcNow(), delay});
    // Keeps the last kHistoryLength entries, dropping the oldest first.
    while (history.size() > kHistoryLength)
        history.pop_front();
}

Route CoreState::route(const ConnectionFacts& facts) const
{
    std::lock_guard lock(mutex_);
    std::string target = "DIRECT";
    std::string why;
    const std::string& mode = config_.general.mode;
    if (mode == "direct") {
        why = "mode direct";
    } else if (mode == "global") {
        target = kGlobalGroup;
        why = "mode global";
    } else {
        why = "no rule matched";
        for (const auto& rule : config_.rules) {
            // Rules whose target is PASS are never chosen; the first other rule that matches
            // decides, and DIRECT is used when none matches.
            if (rule.target == "PASS" || !RuleMatches(rule, facts, config_.providers))
                continue;
            target = rule.target;
            // E.g. "match DOMAIN-SUFFIX(example.com)", while a MATCH rule with an empty payload
            // gives just "match MATCH".
            why = "match " + rule.type + (rule.payload.empty() ? "" : "(" + rule.payload + ")");
            break;
        }
    }
    std::string leaf = leafOfLocked(target);
    Route route;
    route.reject = leaf == "REJECT" || leaf == "REJECT-DROP";
    // The leaf is shown in brackets only when it differs from the target, e.g. "match MATCH using
    // Proxy[HK]".
    route.description = why + " using " + target + (leaf != target ? "[" + leaf + "]" : "");
    return route;
}

bool CoreState::logsConnections() const
{
    std::lock_guard lock(mutex_);
    // Connections are logged only at the info and debug levels.
    return config_.general.logLevel == "info" || config_.general.logLevel == "debug";
}

} // namespace velmor::standin
