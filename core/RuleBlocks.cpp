// The routing parts of the full configuration: DNS, TUN, rule providers and rules.
#include "core/ClashConfig.h"

namespace {

// Two plain resolvers, one over TLS and one over HTTPS, all reachable from the networks
// the smart route sends direct.
constexpr const char* kNameservers[] = {
    "223.5.5.5",
    "119.29.29.29",
    "tls://dns.alidns.com:853",
    "https://1.12.12.12/dns-query",
};

// A public mirror of the rule lists, one file per provider named after it.
constexpr char kRuleListBase[] = "https://cdn.jsdelivr.net/gh/Loyalsoldier/clash-rules@release";

struct Provider {
    const char* name;
    const char* behavior;
};

// "cncidr" lists address ranges, so the core must read it as such.
constexpr Provider kProviders[] = {
    {"reject", "domain"},
    {"cncidr", "ipcidr"},
    {"proxy", "domain"},
    {"gfw", "domain"},
    {"google", "domain"},
};

constexpr int kProviderInterval = 86400;

constexpr const char* kPrivateRanges[] = {
    "IP-CIDR,127.0.0.0/8,DIRECT",
    "IP-CIDR,172.16.0.0/12,DIRECT",
    "IP-CIDR,192.168.0.0/16,DIRECT",
    "IP-CIDR,10.0.0.0/8,DIRECT",
    "IP-CIDR,100.64.0.0/10,DIRECT",
};

} // namespace

std::vector<std::string> CLashConfig::RuleTexts(int32_t routeMode)
{
    std::vector<std::string> rules;
    if (routeMode == 0) {
        rules = {"RULE-SET,proxy,Proxy", "RULE-SET,google,Proxy", "RULE-SET,gfw,Proxy", "RULE-SET,cncidr,DIRECT",
            "GEOIP,CN,DIRECT"};
    } else {
        rules = {"GEOIP,CN,Proxy"};
    }
    rules.insert(rules.end(), std::begin(kPrivateRanges), std::end(kPrivateRanges));
    rules.push_back("MATCH,Proxy");
    return rules;
}

void CLashConfig::PutDnsBlock(ConfigSink& out, int32_t proxyMode)
{
    out.BeginMap();
    out.PutBool("enable", true);
    if (proxyMode == 1)
        out.PutPlain("enhanced-mode", "redir-host");
    out.Key("nameserver");
    out.BeginSeq();
    for (const char* server : kNameservers)
        out.Plain(server);
    out.EndSeq();
    out.EndMap();
}

void CLashConfig::PutTunBlock(ConfigSink& out)
{
    out.BeginMap();
    out.PutBool("enable", true);
    out.PutPlain("stack", "gvisor");
    out.Key("dns-hijack");
    out.BeginSeq();
    out.Plain("198.18.0.2:53");
    out.EndSeq();
    out.PutBool("auto-route", true);
    out.PutBool("auto-detect-interface", true);
    out.EndMap();
}

void CLashConfig::PutRuleProviders(ConfigSink& out)
{
    out.BeginMap();
    for (const Provider& p : kProviders) {
        const std::string name = p.name;
        out.Key(name);
        out.BeginMap();
        out.PutPlain("type", "http");
        out.PutPlain("behavior", p.behavior);
        out.PutPlain("url", std::string(kRuleListBase) + "/" + name + ".txt");
        out.PutPlain("path", "./ruleset/" + name + ".yaml");
        out.PutInt("interval", kProviderInterval);
        out.EndMap();
    }
    out.EndMap();
}
