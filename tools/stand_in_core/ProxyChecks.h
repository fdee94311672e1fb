#pragma once

#include "CoreConfig.h"

#include <string>
#include <vector>

#include <yaml-cpp/yaml.h>

namespace velmor::standin {

// Names every configuration has without declaring them; no proxy or group may take them.
const std::vector<std::string>& BuiltInProxyNames();   // DIRECT, REJECT, ...
inline constexpr const char* kGlobalGroup = "GLOBAL";

// Reads "proxies" (null is none): each entry needs the keys of its type with valid values,
// and every name must be new.
std::vector<ProxyEntry> ReadProxies(const YAML::Node& node);

// Reads "proxy-groups" (null is none): each member must be a proxy, a built-in name or
// another group, without loops.
std::vector<ProxyGroup> ReadProxyGroups(const YAML::Node& node, const std::vector<ProxyEntry>& proxies);

} // namespace velmor::standin
