/*
 * Converts yaml-cpp nodes into the core's scalar types. Every failed conversion, including
 * yaml-cpp's own exceptions, becomes a ConfigError that names the key.
 */
#include "YamlValues.h"

#include "CoreConfig.h"


namespace velmor::standin {

bool Present(const YAML::Node& map, const std::string& key)
{
    if (!map.IsMap())
        return false;
    YAML::Node value = map[key];
    // An absent key is undefined and "key: ~" is null; both count as not present.
    return value.IsDefined() && !value.IsNull();
}

std::string TextValue(const YAML::Node& node, const std::string& what)
{
    if (!node.IsScalar())
        throw ConfigError("'" + what + "' must be a text");
    return node.Scalar();
}

long long IntegerValue(const YAML::Node& node, const std::string& what)
{
    if (node.IsScalar()) {
        try {
            // yaml-cpp throws for scalars that are not whole numbers in range, such as 1.5 or abc;
            // nulls, sequences and maps never reach this call.
            return node.as<long long>();
        } catch (const YAML::Exception&) {
        }
    }
    throw ConfigError("'" + what + "' must be an integer");
}

int PortValue(const YAML::Node& node, const std::string& what)
{
    long long value = IntegerValue(node, what);
    if (value < 0 || value > 65535)
        throw ConfigError("'" + what + "' must be a port from 0 to 65535");
    return static_cast<int>(value);
}

bool BoolValue(const YAML::Node& node, const std::string& what, bool numbersToo)
{
    if (node.IsScalar()) {
        try {
            return node.as<bool>();
        } catch (const YAML::Exception&) {
        }
        if (numbersToo) {
            try {
                // Any nonzero integer counts as true here, so 2 reads as true and 0 as false.
                return node.as<long long>() != 0;
            } catch (const YAML::Exception&) {
            }
        }
    }
    throw ConfigError("'" + what + "' must be true or false");
}

} // namespace velmor::standin
