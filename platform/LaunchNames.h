#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The names of a launch of the core host: its GUID, and what the program and the core host
// name after it to meet (the shared block, the event, the console channel). Made and read
// back here only.
namespace platform {

// A launch's GUID as text, braces included: "{8-4-4-4-12}", upper-case hexadecimal.
inline constexpr size_t kLaunchGuidLength = 38;

// What a launch names after its GUID, by the letter that follows it.
enum class LaunchObject : char { kBlock = 'F', kEvent = 'E', kChannel = 'C' };

// "<guid><letter>": the name of the launch's object.
std::string LaunchName(std::string_view guid, LaunchObject object);
// The GUID of a name made so, after prefix ("<prefix>{…}<letter>"); empty when name is not
// one of that object.
std::string LaunchGuidOf(std::string_view name, LaunchObject object, std::string_view prefix = {});

// Before a name as a file of the private runtime folder (PrivateRuntimeDir in
// CoreHostIpc.h); on Windows the console channel's pipe is named so too.
inline constexpr char kRuntimeFilePrefix[] = "velmor.";
// The name as such a file, and its path there (empty when there is no such folder).
std::string RuntimeFileName(std::string_view name);
std::string RuntimePath(std::string_view name);

} // namespace platform
