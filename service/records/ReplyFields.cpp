#include "service/records/ReplyFields.h"

#include <cmath>
#include <limits>

#include "platform/TextCodec.h"

namespace records::reply {

namespace {

const Json* Member(const Json& object, const char* key)
{
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

bool ToInteger(const Json* value, int64_t min, int64_t max, int64_t& out)
{
    if (value == nullptr)
        return false;
    int64_t v = 0;
    if (value->is_boolean()) {
        v = value->get<bool>() ? 1 : 0;
    } else if (value->is_number_unsigned()) {
        const auto u = value->get<uint64_t>();
        if (u > static_cast<uint64_t>(max))
            return false;
        v = static_cast<int64_t>(u);
    } else if (value->is_number_integer()) {
        v = value->get<int64_t>();
    } else if (value->is_number_float()) {
        // The comparison also refuses infinities, which the JSON reader gives for
        // literals beyond the double range.
        const double d = std::trunc(value->get<double>());
        if (!(d >= static_cast<double>(min) && d <= static_cast<double>(max)))
            return false;
        v = static_cast<int64_t>(d);
    } else {
        return false;
    }
    if (v < min || v > max)
        return false;
    out = v;
    return true;
}

template <typename T>
bool ReadInteger(const Json& object, const char* key, T& out)
{
    int64_t v = 0;
    if (!ToInteger(Member(object, key), std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), v))
        return false;
    out = static_cast<T>(v);
    return true;
}

// The value of the four hex digits of a UTF-16 escape (backslash, "u", four digits) that
// starts at text[at]; -1 when there is none there.
int EscapedUnit(std::string_view text, size_t at)
{
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u')
        return -1;
    int value = 0;
    for (size_t i = at + 2; i < at + 6; ++i) {
        const char c = text[i];
        const int digit = c >= '0' && c <= '9' ? c - '0'
            : c >= 'a' && c <= 'f'             ? c - 'a' + 10
            : c >= 'A' && c <= 'F'             ? c - 'A' + 10
                                               : -1;
        if (digit < 0)
            return -1;
        value = value * 16 + digit;
    }
    return value;
}

bool IsHighSurrogate(int unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(int unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The JSON reader refuses a whole reply for one escaped surrogate without its other half (a
// high one alone, a low one first, a pair split across two texts), which is valid JSON
// grammar. Such an escape reads as U+FFFD instead, as a byte that is not UTF-8 does; the
// reply is otherwise read as it stands. Nullopt when there is none (the usual case, no copy).
std::optional<std::string> UnpairedSurrogatesReplaced(std::string_view body)
{
    std::optional<std::string> fixed;
    // Outside texts JSON has no backslash, so every escape found this way is in a text.
    for (size_t at = body.find('\\'); at != std::string_view::npos; at = body.find('\\', at)) {
        const int unit = EscapedUnit(body, at);
        if (unit < 0) {
            at += 2; // an escaped backslash or quote: the character after it starts nothing
            continue;
        }
        if (IsHighSurrogate(unit) && IsLowSurrogate(EscapedUnit(body, at + 6))) {
            at += 12;
            continue;
        }
        if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
            if (!fixed)
                fixed.emplace(body);
            fixed->replace(at + 2, 4, "fffd");
        }
        at += 6;
    }
    return fixed;
}

} // namespace

std::optional<Json> ParseObject(std::string_view body)
{
    const std::optional<std::string> fixed = UnpairedSurrogatesReplaced(body);
    if (fixed)
        body = *fixed;
    Json parsed = Json::parse(body.begin(), body.end(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        return std::nullopt;
    return parsed;
}

bool ReadNumber(const Json& object, const char* key, int32_t& out)
{
    return ReadInteger(object, key, out);
}

bool ReadNumber(const Json& object, const char* key, int16_t& out)
{
    return ReadInteger(object, key, out);
}

bool ReadText(const Json& object, const char* key, std::string& out)
{
    const Json* value = Member(object, key);
    if (value == nullptr || !value->is_string())
        return false;
    out = value->get_ref<const std::string&>();
    return true;
}

bool HasValue(const Json& object, const char* key)
{
    const Json* value = Member(object, key);
    return value != nullptr && !value->is_null();
}

const Json* ReadSection(const Json& object, const char* key)
{
    static const Json kEmpty = Json::object();
    const Json* value = Member(object, key);
    if (value == nullptr || value->is_null())
        return &kEmpty;
    return value->is_object() ? value : nullptr;
}

std::u16string DisplayText(std::string_view utf8)
{
    return platform::Utf8ToUtf16Lossy(utf8.substr(0, utf8.find('\0')));
}

EnvelopeReply ReadReply(std::string_view body, const DataReader& readData)
{
    EnvelopeReply reply;
    try {
        const auto envelope = ParseObject(body);
        int32_t ret = 0;
        if (!envelope || !ReadNumber(*envelope, "ret", ret))
            return reply;
        reply.ret = ret;
        if (ret != 1) {
            std::string refusal;
            if (ReadText(*envelope, "msg", refusal)) {
                reply.refusal = DisplayText(refusal);
                reply.outcome = Envelope::Refused;
            }
            return reply;
        }
        if (!readData || readData(*envelope))
            reply.outcome = Envelope::Success;
    } catch (const std::exception&) {
        // The JSON reader is asked for no exceptions and every value's kind is checked
        // before it is taken, so what is left to throw here is the standard library:
        // std::length_error or std::bad_array_new_length for an impossible size, and
        // std::bad_alloc where the standard allocation operator is in use (the tests, the
        // sanitizer builds). Each counts as an unreadable reply. The program's own
        // allocation operator throws CNewException, which is not a standard exception:
        // memory exhausted while reading is not caught here and goes on to the caller,
        // as everywhere else in the program.
        reply.outcome = Envelope::Unreadable;
    }
    return reply;
}

bool Conclude(const EnvelopeReply& reply, std::u16string& msg, std::u16string_view unreadableText)
{
    switch (reply.outcome) {
    case Envelope::Success:
        return true;
    case Envelope::Refused:
        msg = reply.refusal;
        return false;
    case Envelope::Unreadable:
        break;
    }
    msg = unreadableText;
    return false;
}

} // namespace records::reply
