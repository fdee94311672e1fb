#pragma once

#include <string>

#include <yaml-cpp/yaml.h>

// Scalars read the way a core of the family decodes them; each failure is a ConfigError
// whose text names the key (`what`).
namespace velmor::standin {

// True when the map has the key with a value other than null.
bool Present(const YAML::Node& map, const std::string& key);

std::string TextValue(const YAML::Node& node, const std::string& what);
long long IntegerValue(const YAML::Node& node, const std::string& what);
int PortValue(const YAML::Node& node, const std::string& what);
// Proxy options also take 0 and 1 for a flag; top-level keys take only true and false.
bool BoolValue(const YAML::Node& node, const std::string& what, bool numbersToo = false);

} // namespace velmor::standin
