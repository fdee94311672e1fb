#pragma once

// Reading rules shared by every reader of the service's replies (internal to the records).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace service::reply {

using Json = nlohmann::json;

// The reply body as a JSON object; nullopt when it is not valid JSON or not an object.
std::optional<Json> ParseObject(std::string_view body);

// A key required as a number accepts an integer, a floating-point number (truncated
// toward zero) or a boolean; a value that does not fit the field is refused like a value
// of the wrong kind. An absent key reads as null and is refused too. out is written only
// on success.
bool ReadNumber(const Json& object, const char* key, int32_t& out);
bool ReadNumber(const Json& object, const char* key, int16_t& out);

// A key required as a text accepts only a JSON string. out is written only on success.
bool ReadText(const Json& object, const char* key, std::string& out);

// True when the key is present and not null (optional fields).
bool HasValue(const Json& object, const char* key);

// A nested object such as "data" or "user": absent or null reads as an empty object,
// an object as itself; anything else is a failure (nullptr).
const Json* ReadSection(const Json& object, const char* key);

// Service text for display: UTF-8 up to its first NUL, invalid sequences replaced.
std::u16string DisplayText(std::string_view utf8);

// Reads "ret" and, when it is not 1, "msg" of the service's envelope.
enum class Envelope { Success, Refused, Unreadable };
Envelope ReadEnvelope(const Json& object, int32_t& ret, std::string& refusal);

} // namespace service::reply
