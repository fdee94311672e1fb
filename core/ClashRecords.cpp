/*
 * Reads the core controller's JSON answers into the records and writes two of its enumerations
 * back, through the JSON library's from_json and to_json hooks. Enumerations go through one
 * constant text table each, numbers through LowBits, and strings, booleans and required keys
 * through small checkers that throw the library's exceptions. Readers assign fields in key order,
 * so a throw leaves the fields read before it set. The optional keys of a proxy are taken only
 * when their whole value is usable.
 */
#include "core/ClashRecords.h"

#include <cmath>
#include <iterator>
#include <utility>

#include <nlohmann/json.hpp>

using nlohmann::json;

namespace {

// One table per enumeration in value order, None (null) first; constant data, so there is
// nothing to build and nothing two threads could race on.
template <typename E>
struct EnumText {
    E value;
    const char* text;  // nullptr: JSON null
};

// Entry 0 is also what ReadEnum returns when no entry matches, so None must stay first in every
// table.
constexpr EnumText<CoreMode> kModes[] = {
    {CoreMode::None, nullptr},
    {CoreMode::Global, "global"},
    {CoreMode::Rule, "rule"},
    {CoreMode::Direct, "direct"},
};

constexpr EnumText<CoreLogLevel> kLogLevels[] = {
    {CoreLogLevel::None, nullptr},
    {CoreLogLevel::Error, "error"},
    {CoreLogLevel::Warning, "warning"},
    {CoreLogLevel::Info, "info"},
    {CoreLogLevel::Debug, "debug"},
    {CoreLogLevel::Silent, "silent"},
};

constexpr EnumText<CoreProxyType> kProxyTypes[] = {
    {CoreProxyType::None, nullptr},
    {CoreProxyType::URLTest, "URLTest"},
    {CoreProxyType::Fallback, "Fallback"},
    {CoreProxyType::LoadBalance, "LoadBalance"},
    {CoreProxyType::Selector, "Selector"},
    {CoreProxyType::Direct, "Direct"},
    {CoreProxyType::Reject, "Reject"},
    {CoreProxyType::Shadowsocks, "Shadowsocks"},
    {CoreProxyType::ShadowsocksR, "ShadowsocksR"},
    {CoreProxyType::Socks5, "Socks5"},
    {CoreProxyType::Http, "Http"},
    {CoreProxyType::Vmess, "Vmess"},
    {CoreProxyType::Snell, "Snell"},
    {CoreProxyType::Trojan, "Trojan"},
    {CoreProxyType::Relay, "Relay"},
};

bool Matches(const json& value, const char* text)
{
    if (text == nullptr)
        return value.is_null();
    // The comparison is exact and case-sensitive: "Global" reads as None, and so does any number
    // or object.
    return value.is_string() && value.get_ref<const std::string&>() == text;
}

template <typename E, size_t N>
E ReadEnum(const EnumText<E> (&table)[N], const json& value)
{
    for (const EnumText<E>& entry : table) {
        if (Matches(value, entry.text))
            return entry.value;
    }
    return table[0].value;
}

template <typename E, size_t N>
json WriteEnum(const EnumText<E> (&table)[N], E value)
{
    for (const EnumText<E>& entry : table) {
        if (entry.value == value)
            return entry.text == nullptr ? json() : json(entry.text);
    }
    return json();
}

[[noreturn]] void ThrowTypeError(const json& value, const std::string& what)
{
    // 302 is the id the library gives its own wrong-type errors, so a caller catching
    // json::type_error sees these the same way.
    throw json::type_error::create(302, what, &value);
}

// The low 32 bits of a JSON number or boolean, as the record fields keep them.
uint32_t LowBits(const json& value)
{
    switch (value.type()) {
    case json::value_t::boolean:
        return value.get<bool>() ? 1u : 0u;
    case json::value_t::number_integer:
        // Conversion to uint32_t keeps the low 32 bits: -1 gives 0xFFFFFFFF and 4294967297 gives
        // 1.
        return static_cast<uint32_t>(value.get<int64_t>());
    case json::value_t::number_unsigned:
        return static_cast<uint32_t>(value.get<uint64_t>());
    case json::value_t::number_float: {
        const double number = value.get<double>();
        if (!std::isfinite(number))
            ThrowTypeError(value, "number is not finite");
        // fmod is exact, and 2^32 divides every larger power of two, so this keeps the
        // low bits of the truncated value however large it is.
        const double low = std::fmod(std::trunc(number), 4294967296.0);
        // low lies strictly between -2^32 and 2^32 and keeps the sign, so it fits int64_t, and the
        // cast to uint32_t then wraps like the integer case: -1.7 truncates to -1 and gives
        // 0xFFFFFFFF.
        return static_cast<uint32_t>(static_cast<int64_t>(low));
    }
    default:
        // Null, strings, arrays and objects all throw here; the call never returns, so the switch
        // needs no return after it.
        ThrowTypeError(value, std::string("type must be number, but is ") + value.type_name());
    }
}

const json& Required(const json& object, const char* key)
{
    // at() throws type_error on a non-object and out_of_range on a missing key.
    return object.at(key);
}

std::string ReadText(const json& value)
{
    if (!value.is_string())
        ThrowTypeError(value, std::string("type must be string, but is ") + value.type_name());
    return value.get<std::string>();
}

bool ReadBool(const json& value)
{
    if (!value.is_boolean())
        ThrowTypeError(value, std::string("type must be boolean, but is ") + value.type_name());
    return value.get<bool>();
}

} // namespace

uint16_t ReadControllerUInt16(const json& value)
{
    // These are the low 16 of the low 32 bits: 70000 reads as 4464 (70000 - 65536), and 7.9 reads
    // as 7.
    return static_cast<uint16_t>(LowBits(value));
}

int32_t ReadControllerInt32(const json& value)
{
    return static_cast<int32_t>(LowBits(value));
}

void from_json(const json& value, CoreMode& mode)
{
    mode = ReadEnum(kModes, value);
}

void from_json(const json& value, CoreLogLevel& level)
{
    level = ReadEnum(kLogLevels, value);
}

void from_json(const json& value, CoreProxyType& type)
{
    type = ReadEnum(kProxyTypes, value);
}

void to_json(json& value, CoreMode mode)
{
    value = WriteEnum(kModes, mode);
}

void to_json(json& value, CoreLogLevel level)
{
    value = WriteEnum(kLogLevels, level);
}

void from_json(const json& value, CoreConfigs& record)
{
    // A missing "mixed-port" throws after port and socks_port were already assigned.
    record.port = ReadControllerUInt16(Required(value, "port"));
    record.socks_port = ReadControllerUInt16(Required(value, "socks-port"));
    record.mixed_port = ReadControllerUInt16(Required(value, "mixed-port"));
    record.allow_lan = ReadBool(Required(value, "allow-lan"));
    // mode and log-level accept any JSON value (anything unknown reads as None), so only a missing
    // key throws here.
    record.mode = ReadEnum(kModes, Required(value, "mode"));
    record.log_level = ReadEnum(kLogLevels, Required(value, "log-level"));
}

void from_json(const json& value, CoreDelay& record)
{
    record.delay = ReadControllerInt32(Required(value, "delay"));
}

void from_json(const json& value, CoreProxy& record)
{
    record.name = ReadText(Required(value, "name"));
    record.type = ReadEnum(kProxyTypes, Required(value, "type"));

    // A missing or non-array "all" leaves record.all as it was.
    if (auto all = value.find("all"); all != value.end() && all->is_array()) {
        std::vector<std::string> names;
        names.reserve(all->size());
        bool usable = true;
        for (const json& name : *all) {
            if (!name.is_string()) {
                usable = false;
                break;
            }
            names.push_back(name.get<std::string>());
        }
        // A single non-string member discards the whole list, because names was built on the side;
        // record.all keeps its previous contents instead of a partial list.
        if (usable)
            record.all = std::move(names);
    }

    const json& history = Required(value, "history");
    if (!history.is_array())
        ThrowTypeError(history, std::string("type must be array, but is ") + history.type_name());
    // The history is replaced, not appended to. An entry without a numeric "delay" throws after
    // the earlier entries were pushed, which leaves a partial history.
    record.history.clear();
    for (const json& entry : history) {
        CoreDelay delay;
        from_json(entry, delay);
        record.history.push_back(delay);
    }

    // A non-string "now", null included, keeps the previous value, which is nullopt for a fresh
    // record.
    if (auto now = value.find("now"); now != value.end() && now->is_string())
        record.now = now->get<std::string>();
}

void from_json(const json& value, CoreProxies& record)
{
    const json& proxies = Required(value, "proxies");
    if (!proxies.is_object())
        ThrowTypeError(proxies, std::string("type must be object, but is ") + proxies.type_name());
    // The map is not cleared first: names already present are overwritten and the others stay. A
    // failing entry throws before its insertion, so the entries inserted earlier remain.
    for (const auto& [name, entry] : proxies.items()) {
        CoreProxy proxy;
        from_json(entry, proxy);
        record.proxies.insert_or_assign(name, std::move(proxy));
    }
}
