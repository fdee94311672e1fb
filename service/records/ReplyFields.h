#pragma once

// Reading rules shared by every reader of the service's replies (internal to the records).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace records::reply {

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

// What a reply of the service's envelope came to: "ret" 1 with its data read (Success),
// another "ret" with a text "msg" (Refused, with "msg" as display text), or anything else
// (Unreadable). ret is the reply's "ret" whenever it could be read as a number.
enum class Envelope { Success, Refused, Unreadable };
struct EnvelopeReply {
    Envelope outcome = Envelope::Unreadable;
    std::optional<int32_t> ret;
    std::u16string refusal;
};

// Reads a reply body as the service's envelope. On "ret" 1 the whole object goes to
// readData (when given), whose false makes the reply Unreadable; it stores what it reads.
// A reply of any shape comes back as one of the three outcomes.
using DataReader = std::function<bool(const Json& envelope)>;
EnvelopeReply ReadReply(std::string_view body, const DataReader& readData = {});

// The end most readers share: true on success; false otherwise, with msg := the service's
// reason of a refusal or unreadableText.
bool Conclude(const EnvelopeReply& reply, std::u16string& msg, std::u16string_view unreadableText);

} // namespace records::reply
