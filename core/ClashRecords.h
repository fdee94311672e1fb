#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

// What the core's REST controller answers to its reads, and the settings it takes. Texts
// are UTF-8. Readers fill a record field by field and throw the JSON library's exception
// at the first field they cannot use; what was read before stays in the record.

// The enumerations read any JSON value: the first table entry equal to it, else None (so
// an unknown text, another letter case or null all read as None). None writes null.
enum class CoreMode : int32_t {
    None = 0,
    Global = 1,
    Rule = 2,
    Direct = 3,
};

enum class CoreLogLevel : int32_t {
    None = 0,
    Error = 1,
    Warning = 2,
    Info = 3,
    Debug = 4,
    Silent = 5,
};

enum class CoreProxyType : int32_t {
    None = 0,
    URLTest = 1,
    Fallback = 2,
    LoadBalance = 3,
    Selector = 4,
    Direct = 5,
    Reject = 6,
    Shadowsocks = 7,
    ShadowsocksR = 8,
    Socks5 = 9,
    Http = 10,
    Vmess = 11,
    Snell = 12,
    Trojan = 13,
    Relay = 14,
};

// The answer to GET /configs. Every key is required.
struct CoreConfigs final {
    uint16_t port = 0;
    uint16_t socks_port = 0;
    uint16_t mixed_port = 0;
    bool allow_lan = false;
    CoreMode mode = CoreMode::None;
    CoreLogLevel log_level = CoreLogLevel::None;
};

// One entry of a proxy's delay history; only "delay" is read.
struct CoreDelay final {
    int32_t delay = 0;
};

// One proxy or group of GET /proxies. "all" and "now" are optional and never make a
// reading fail: a value that is absent or unusable leaves the field as it was.
struct CoreProxy final {
    std::string name;
    CoreProxyType type = CoreProxyType::None;
    std::vector<std::string> all;
    std::vector<CoreDelay> history;
    std::optional<std::string> now;
};

// The answer to GET /proxies: "proxies" by member name; the reply's order is not kept.
struct CoreProxies final {
    std::unordered_map<std::string, CoreProxy> proxies;
};

// Readers (found by the JSON library, so json.get<CoreConfigs>() works as well).
void from_json(const nlohmann::json& json, CoreMode& value);
void from_json(const nlohmann::json& json, CoreLogLevel& value);
void from_json(const nlohmann::json& json, CoreProxyType& value);
void from_json(const nlohmann::json& json, CoreConfigs& record);
void from_json(const nlohmann::json& json, CoreDelay& record);
void from_json(const nlohmann::json& json, CoreProxy& record);
void from_json(const nlohmann::json& json, CoreProxies& record);

// Writers of the two enumerations the controller's settings take; a value outside the
// table writes null, as None does.
void to_json(nlohmann::json& json, CoreMode value);
void to_json(nlohmann::json& json, CoreLogLevel value);

// A JSON number (or boolean: false 0, true 1) as an integer of T's width: a fraction is
// cut off toward zero and only the low bits are kept. Anything else throws the JSON
// library's type error.
uint16_t ReadControllerUInt16(const nlohmann::json& json);
int32_t ReadControllerInt32(const nlohmann::json& json);
