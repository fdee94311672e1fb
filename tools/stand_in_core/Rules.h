#pragma once

#include "CoreConfig.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <yaml-cpp/yaml.h>

namespace velmor::standin {

bool ParseCidr(const std::string& text, Cidr& out);

// Parses "TYPE,payload,target[,params]", or "TYPE,payload[,params]" for a rule inside a
// classical rule set; throws ConfigError with the reason.
Rule ParseRule(const std::string& text, bool withTarget);

// Reads "rules" (null is none): known types, valid payloads, targets among `targets`,
// rule sets among `providers`.
std::vector<Rule> ReadRules(const YAML::Node& node, const std::map<std::string, RuleProvider>& providers,
                            const std::set<std::string>& targets);

// What the rules look at in one connection.
struct ConnectionFacts {
    std::string host;          // name or IP literal, as the client asked
    uint16_t port = 0;
    std::string sourceIp;
    uint16_t sourcePort = 0;
    uint16_t inboundPort = 0;
};

// GEOIP, GEOSITE and the process rules never match: the core has no database and does not
// look at processes.
bool RuleMatches(const Rule& rule, const ConnectionFacts& facts, const std::map<std::string, RuleProvider>& providers);

} // namespace velmor::standin
