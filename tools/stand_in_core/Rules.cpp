/*
 * Parses rule texts into Rule values and tests them against a connection. ParseRule splits a
 * comma-separated line and checks the type against a fixed set. It also pre-parses CIDR, port,
 * network and regex payloads, so matching does not parse them again. ReadRules applies ParseRule
 * to the 'rules' sequence and checks that each target and named rule set exists. RuleMatches tests
 * one rule against ConnectionFacts, consulting provider lists for RULE-SET. Some accepted types,
 * such as GEOIP and PROCESS-NAME, never match.
 */
#include "Rules.h"

#include "Text.h"
#include "YamlValues.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "Sockets.h"

namespace velmor::standin {

namespace {

const std::set<std::string>& RuleTypes()
{
    static const std::set<std::string> types = {
        "DOMAIN", "DOMAIN-SUFFIX", "DOMAIN-KEYWORD", "DOMAIN-REGEX", "GEOSITE", "GEOIP", "SRC-GEOIP",
        "IP-CIDR", "IP-CIDR6", "SRC-IP-CIDR", "DST-PORT", "SRC-PORT", "IN-PORT", "NETWORK",
        "PROCESS-NAME", "PROCESS-PATH", "RULE-SET", "MATCH"};
    return types;
}

// Empty pieces are kept: 'A,,B' gives 'A', '' and 'B'. An empty text gives one empty piece, which
// later checks treat as missing.
std::vector<std::string> SplitTrimmed(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        auto pos = text.find(separator, start);
        parts.push_back(Trim(text.substr(start, pos == std::string::npos ? std::string::npos : pos - start)));
        if (pos == std::string::npos)
            return parts;
        start = pos + 1;
    }
}

// Empty text, a leading '+', spaces or trailing characters all fail. '-1' parses and is refused
// later by the range check.
bool ParseNumber(const std::string& text, int& value)
{
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

// "80", "8000-9000" or several of them joined by "/".
bool ParsePorts(const std::string& text, std::vector<std::pair<int, int>>& out)
{
    // '80/8000-9000' yields (80,80) and (8000,9000); one bad piece fails the whole payload.
    for (const auto& piece : SplitTrimmed(text, '/')) {
        auto dash = piece.find('-');
        int low = 0;
        int high = 0;
        if (dash == std::string::npos) {
            if (!ParseNumber(piece, low))
                return false;
            high = low;
        } else if (!ParseNumber(Trim(piece.substr(0, dash)), low) || !ParseNumber(Trim(piece.substr(dash + 1)), high)) {
            return false;
        }
        if (low < 0 || high > 65535 || low > high)
            return false;
        out.emplace_back(low, high);
    }
    return !out.empty();
}

// An IP literal (brackets allowed) as family and 16 address bytes.
bool ParseAddress(std::string text, int& family, std::array<uint8_t, 16>& address)
{
    // The size must exceed 2, so '[]' stays as written and fails to parse.
    if (text.size() > 2 && text.front() == '[' && text.back() == ']')
        text = text.substr(1, text.size() - 2);
    // Zeroed first, so an IPv4 address fills only the first 4 bytes and the rest compare as zero.
    address.fill(0);
    if (::inet_pton(AF_INET, text.c_str(), address.data()) == 1) {
        family = AF_INET;
        return true;
    }
    if (::inet_pton(AF_INET6, text.c_str(), address.data()) == 1) {
        family = AF_INET6;
        return true;
    }
    return false;
}

bool Contains(const Cidr& range, int family, const std::array<uint8_t, 16>& address)
{
    if (range.family != family)
        return false;
    // Whole bytes are compared first, then the leading bits of the last partial byte. Prefix 20
    // checks bytes 0 and 1 fully and the top 4 bits of byte 2 (mask 0xF0). Prefix 0 matches every
    // address of the family.
    int bits = range.prefix;
    for (size_t i = 0; bits > 0; ++i, bits -= 8) {
        uint8_t mask = bits >= 8 ? 0xFF : static_cast<uint8_t>(0xFF << (8 - bits));
        if ((range.address[i] & mask) != (address[i] & mask))
            return false;
    }
    return true;
}

// '+.a.com' matches a.com and every subdomain. '*.a.com' matches exactly one extra label: x.a.com,
// but not y.x.a.com, because the host's first dot must begin the tail. '.a.com' matches subdomains
// only. Anything else must equal the host.
bool DomainEntryMatches(const std::string& entry, const std::string& host)
{
    auto endsWith = [](const std::string& text, const std::string& tail) {
        return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
    };
    if (entry.rfind("+.", 0) == 0)
        return host == entry.substr(2) || endsWith(host, entry.substr(1));
    if (entry.rfind("*.", 0) == 0) {
        std::string tail = entry.substr(1);
        return endsWith(host, tail) && host.size() > tail.size() &&
               host.find('.') == host.size() - tail.size();
    }
    if (entry.front() == '.')
        return endsWith(host, entry);
    return host == entry;
}

bool PortIn(const std::vector<std::pair<int, int>>& ranges, int port)
{
    return std::any_of(ranges.begin(), ranges.end(), [port](const auto& r) { return port >= r.first && port <= r.second; });
}

} // namespace

bool ParseCidr(const std::string& text, Cidr& out)
{
    auto slash = text.find('/');
    if (slash == std::string::npos)
        return false;
    if (!ParseAddress(text.substr(0, slash), out.family, out.address))
        return false;
    int prefix = 0;
    if (!ParseNumber(text.substr(slash + 1), prefix))
        return false;
    if (prefix < 0 || prefix > (out.family == AF_INET ? 32 : 128))
        return false;
    out.prefix = prefix;
    return true;
}

Rule ParseRule(const std::string& text, bool withTarget)
{
    Rule rule;
    rule.text = text;
    auto parts = SplitTrimmed(text, ',');
    // SplitTrimmed always returns at least one piece, so parts[0] exists even for empty text.
    rule.type = parts[0];
    if (!RuleTypes().count(rule.type))
        throw ConfigError("unsupported rule type '" + rule.type + "'");
    // MATCH takes only a target, so 'MATCH,DIRECT' is complete. It is refused in a rule set, where
    // lines have no target.
    if (rule.type == "MATCH") {
        if (!withTarget)
            throw ConfigError("MATCH cannot stand in a rule set");
        if (parts.size() < 2 || parts[1].empty())
            throw ConfigError("target missing");
        rule.target = parts[1];
        return rule;
    }
    if (parts.size() < 2 || parts[1].empty())
        throw ConfigError("payload missing");
    rule.payload = parts[1];
    size_t next = 2;
    if (withTarget) {
        if (parts.size() < 3 || parts[2].empty())
            throw ConfigError("target missing");
        rule.target = parts[2];
        next = 3;
    }
    // Any fields after the payload, or after the target when there is one, are kept as params.
    rule.params.assign(parts.begin() + static_cast<long>(next), parts.end());

    if (rule.type == "IP-CIDR" || rule.type == "IP-CIDR6" || rule.type == "SRC-IP-CIDR") {
        if (!ParseCidr(rule.payload, rule.cidr))
            throw ConfigError("invalid address range '" + rule.payload + "'");
    } else if (rule.type == "DST-PORT" || rule.type == "SRC-PORT" || rule.type == "IN-PORT") {
        if (!ParsePorts(rule.payload, rule.ports))
            throw ConfigError("invalid port '" + rule.payload + "'");
    } else if (rule.type == "NETWORK") {
        std::string network = Lower(rule.payload);
        if (network != "tcp" && network != "udp")
            throw ConfigError("invalid network '" + rule.payload + "'");
    } else if (rule.type == "DOMAIN-REGEX") {
        try {
            // The regex is compiled once here, case-insensitive, and shared by copies of the rule.
            rule.regex = std::make_shared<const std::regex>(rule.payload, std::regex::ECMAScript | std::regex::icase);
        } catch (const std::regex_error&) {
            throw ConfigError("invalid regular expression '" + rule.payload + "'");
        }
    } else if (rule.type == "RULE-SET" && !withTarget) {
        throw ConfigError("a rule set cannot name another");
    }
    return rule;
}

std::vector<Rule> ReadRules(const YAML::Node& node, const std::map<std::string, RuleProvider>& providers,
                            const std::set<std::string>& targets)
{
    std::vector<Rule> rules;
    if (!node.IsDefined() || node.IsNull())
        return rules;
    if (!node.IsSequence())
        throw ConfigError("'rules' must be a sequence");
    for (size_t i = 0; i < node.size(); ++i) {
        std::string who = "rules[" + std::to_string(i) + "]";
        if (!node[i].IsScalar())
            throw ConfigError(who + ": must be a text");
        std::string text = node[i].Scalar();
        who += " [" + text + "]";
        Rule rule;
        try {
            rule = ParseRule(text, true);
        } catch (const ConfigError& e) {
            throw ConfigError(who + ": " + e.what());
        }
        // Every rule's target, including MATCH's, must be in targets. A RULE-SET must name a known
        // provider, though that provider may still be unloaded.
        if (!targets.count(rule.target))
            throw ConfigError(who + ": proxy '" + rule.target + "' not found");
        if (rule.type == "RULE-SET" && !providers.count(rule.payload))
            throw ConfigError(who + ": rule set '" + rule.payload + "' not found");
        rules.push_back(std::move(rule));
    }
    return rules;
}

bool RuleMatches(const Rule& rule, const ConnectionFacts& facts, const std::map<std::string, RuleProvider>& providers)
{
    int family = 0;
    std::array<uint8_t, 16> address{};
    // The host is parsed as an address once, and nothing is resolved here. Domain types therefore
    // never match an IP literal, and IP-CIDR never matches a name.
    const bool hostIsIp = ParseAddress(facts.host, family, address);
    const std::string host = Lower(facts.host);
    const std::string& type = rule.type;

    if (type == "MATCH")
        return true;
    if (type == "DOMAIN")
        return !hostIsIp && host == Lower(rule.payload);
    if (type == "DOMAIN-SUFFIX") {
        std::string suffix = Lower(rule.payload);
        // 'a.com' matches a.com and x.a.com but not xa.com, since the '.' form requires a dot
        // before the suffix.
        return !hostIsIp && (host == suffix || DomainEntryMatches("." + suffix, host));
    }
    if (type == "DOMAIN-KEYWORD")
        return !hostIsIp && host.find(Lower(rule.payload)) != std::string::npos;
    if (type == "DOMAIN-REGEX")
        return !hostIsIp && rule.regex && std::regex_search(host, *rule.regex);
    if (type == "IP-CIDR" || type == "IP-CIDR6")
        return hostIsIp && Contains(rule.cidr, family, address);
    if (type == "SRC-IP-CIDR") {
        int sourceFamily = 0;
        std::array<uint8_t, 16> source{};
        return ParseAddress(facts.sourceIp, sourceFamily, source) && Contains(rule.cidr, sourceFamily, source);
    }
    if (type == "DST-PORT")
        return PortIn(rule.ports, facts.port);
    if (type == "SRC-PORT")
        return PortIn(rule.ports, facts.sourcePort);
    if (type == "IN-PORT")
        return PortIn(rule.ports, facts.inboundPort);
    if (type == "NETWORK")
        return Lower(rule.payload) == "tcp";   // the listeners carry TCP only
    if (type == "RULE-SET") {
        auto it = providers.find(rule.payload);
        // Unknown or unloaded providers match nothing.
        if (it == providers.end() || !it->second.loaded)
            return false;
        const RuleProvider& set = it->second;
        // Domain entries are tried first, then CIDRs, then the set's classical rules with the same
        // facts.
        if (!hostIsIp && std::any_of(set.domains.begin(), set.domains.end(),
                                     [&](const std::string& d) { return DomainEntryMatches(d, host); }))
            return true;
        if (hostIsIp && std::any_of(set.cidrs.begin(), set.cidrs.end(),
                                    [&](const Cidr& c) { return Contains(c, family, address); }))
            return true;
        return std::any_of(set.rules.begin(), set.rules.end(),
                           [&](const Rule& r) { return RuleMatches(r, facts, providers); });
    }
    return false;   // GEOIP, SRC-GEOIP, GEOSITE, PROCESS-NAME, PROCESS-PATH
}

} // namespace velmor::standin
