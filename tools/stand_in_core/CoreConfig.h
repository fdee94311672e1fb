#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <regex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace velmor::standin {

// A configuration the core refuses; the text says why and is what the controller answers.
class ConfigError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The listeners, the routing mode and the controller of a configuration.
struct GeneralConfig {
    int port = 0;          // HTTP proxy; 0 is off
    int socksPort = 0;
    int mixedPort = 0;     // HTTP and SOCKS5 on one port
    bool allowLan = false;
    std::string bindAddress = "*";   // used only when allowLan
    std::string mode = "rule";       // rule, global, direct
    std::string logLevel = "info";   // silent, error, warning, info, debug
    std::string externalController;  // "host:port"; empty is off
    std::string secret;

    // Where the proxy listeners bind: loopback unless the LAN is allowed in.
    std::string listenHost() const { return allowLan ? bindAddress : "127.0.0.1"; }
};

// An address range of an IP-CIDR rule or an ipcidr rule set.
struct Cidr {
    int family = 0;                 // AF_INET or AF_INET6
    std::array<uint8_t, 16> address{};
    int prefix = 0;
};

struct Rule {
    std::string text;       // as written, for the output
    std::string type;       // DOMAIN-SUFFIX, IP-CIDR, MATCH ...
    std::string payload;
    std::string target;     // empty inside a classical rule set
    std::vector<std::string> params;
    Cidr cidr;                                  // IP-CIDR, IP-CIDR6, SRC-IP-CIDR
    std::vector<std::pair<int, int>> ports;     // DST-PORT, SRC-PORT, IN-PORT
    std::shared_ptr<const std::regex> regex;    // DOMAIN-REGEX
};

struct RuleProvider {
    std::string name;
    std::string type;       // http, file, inline
    std::string behavior;   // domain, ipcidr, classical
    std::string format;     // yaml, text, mrs
    std::string path;       // resolved below the home directory; may be empty for http and inline
    bool loaded = false;
    std::string note;       // why it is not loaded
    std::vector<std::string> domains;
    std::vector<Cidr> cidrs;
    std::vector<Rule> rules;

    size_t ruleCount() const { return domains.size() + cidrs.size() + rules.size(); }
};

struct ProxyEntry {
    std::string name;
    std::string type;   // ss, trojan, vmess, vless, socks5, http
    bool udp = false;
};

struct ProxyGroup {
    std::string name;
    std::string type;   // select, url-test, fallback, load-balance
    std::vector<std::string> members;
};

struct CoreConfig {
    GeneralConfig general;
    std::vector<ProxyEntry> proxies;
    std::vector<ProxyGroup> groups;
    std::map<std::string, RuleProvider> providers;
    std::vector<Rule> rules;
    bool tunEnabled = false;   // accepted, but the stand-in opens no TUN device
};

} // namespace velmor::standin
