/*
 * Builds and parses the names a launch derives from its GUID: the GUID followed by one object
 * letter, and the runtime file names and paths made from them.
 */
#include "LaunchNames.h"

#include "ConsoleChannel.h"
#include "CoreHostIpc.h"

namespace platform {

std::string LaunchName(std::string_view guid, LaunchObject object)
{
    std::string name(guid);
    // The enum's underlying char is the letter, so kChannel appends 'C'.
    name += static_cast<char>(object);
    return name;
}

std::string LaunchGuidOf(std::string_view name, LaunchObject object, std::string_view prefix)
{
    // Only length, prefix, braces and the final letter are checked, not the hex inside. With an
    // empty prefix, "{" + 36 characters + "}" + "C" is 39 long and yields the 38-character GUID.
    if (name.size() != prefix.size() + kLaunchGuidLength + 1 || name.substr(0, prefix.size()) != prefix
        || name.back() != static_cast<char>(object) || name[prefix.size()] != '{' || name[name.size() - 2] != '}')
        return {};
    return std::string(name.substr(prefix.size(), kLaunchGuidLength));
}

std::string RuntimeFileName(std::string_view name)
{
    return kRuntimeFilePrefix + std::string(name);
}

std::string RuntimePath(std::string_view name)
{
    const std::string dir = PrivateRuntimeDir();
    // An empty runtime folder yields an empty path rather than a name relative to the working
    // directory.
    return dir.empty() ? std::string() : dir + "/" + RuntimeFileName(name);
}

std::string ConsoleChannelPath(const std::string& guid)
{
    return RuntimePath(LaunchName(guid, LaunchObject::kChannel));
}

} // namespace platform
