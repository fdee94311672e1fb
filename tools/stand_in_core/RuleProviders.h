#pragma once

#include "CoreConfig.h"

#include <map>
#include <string>

#include <yaml-cpp/yaml.h>

namespace velmor::standin {

// Reads "rule-providers" (null is none) and loads the file and inline ones. Lists served
// over HTTP are never downloaded: they stay "not loaded" and match nothing, and so does a
// file provider whose file cannot be read; neither refuses the configuration.
std::map<std::string, RuleProvider> ReadRuleProviders(const YAML::Node& node, const std::string& home);

} // namespace velmor::standin
