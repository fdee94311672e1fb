/*
 * Turns configuration text into a CoreConfig and throws ConfigError at the first problem it finds.
 * ParseConfigText screens the characters, parses the YAML and refuses duplicate keys. It then
 * reads the general settings, checks the dns and tun blocks, and reads proxies, groups, rule
 * providers and finally rules. Each rule's target must name a built-in proxy, the global group, a
 * proxy or a group. LoadConfigFile reads the whole file within a size limit before handing it on.
 */
#include "ConfigLoader.h"

#include "Net.h"
#include "ProxyChecks.h"
#include "RuleProviders.h"
#include "Rules.h"
#include "SystemText.h"
#include "Text.h"
#include "YamlValues.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

#include <yaml-cpp/yaml.h>

namespace velmor::standin {

namespace {

// The size is checked before the buffer is allocated, so an oversized file is never read into
// memory.
constexpr std::streamoff kMaxConfigBytes = 64 * 1024 * 1024;

// A value that is present is lowered before the match, so "Rule" is accepted as "rule". The
// fallback is returned as given and is not checked against allowed.
std::string OneOf(const YAML::Node& root, const std::string& key, const std::set<std::string>& allowed,
                  const std::string& fallback)
{
    if (!Present(root, key))
        return fallback;
    std::string value = Lower(TextValue(root[key], key));
    if (!allowed.count(value))
        throw ConfigError("invalid " + key + " '" + value + "'");
    return value;
}

// Each item must be text, but the values are dropped; only their shape is checked.
void CheckTextList(const YAML::Node& map, const std::string& key, const std::string& what)
{
    if (!Present(map, key))
        return;
    const YAML::Node list = map[key];
    if (!list.IsSequence())
        throw ConfigError("'" + what + "' must be a sequence");
    for (const auto& item : list)
        TextValue(item, what);
}

// Only the types are checked: each flag that is present must be a boolean, and its value is thrown
// away.
void CheckFlags(const YAML::Node& map, const std::string& block, std::initializer_list<const char*> keys)
{
    for (const char* key : keys)
        if (Present(map, key))
            BoolValue(map[key], block + "." + key);
}

// Only validity is checked. No dns setting reaches the CoreConfig.
void CheckDns(const YAML::Node& root)
{
    if (!Present(root, "dns"))
        return;
    const YAML::Node dns = root["dns"];
    if (!dns.IsMap())
        throw ConfigError("'dns' must be a map");
    CheckFlags(dns, "dns", {"enable", "ipv6", "use-hosts"});
    OneOf(dns, "enhanced-mode", {"normal", "fake-ip", "redir-host"}, "normal");
    CheckTextList(dns, "nameserver", "dns.nameserver");
    CheckTextList(dns, "fallback", "dns.fallback");
    CheckTextList(dns, "default-nameserver", "dns.default-nameserver");
}

// Checks the block; true when it asks for a TUN device.
bool CheckTun(const YAML::Node& root)
{
    if (!Present(root, "tun"))
        return false;
    const YAML::Node tun = root["tun"];
    if (!tun.IsMap())
        throw ConfigError("'tun' must be a map");
    CheckFlags(tun, "tun", {"enable", "auto-route", "auto-detect-interface"});
    OneOf(tun, "stack", {"system", "gvisor", "mixed"}, "gvisor");
    CheckTextList(tun, "dns-hijack", "tun.dns-hijack");
    // The result is true only when "enable" is present and true; a tun block without it counts as
    // off.
    return Present(tun, "enable") && BoolValue(tun["enable"], "tun.enable");
}

// A key written twice in one map is refused, as the family's YAML reader does; otherwise
// which of the two counts would depend on the reader.
void CheckNoDuplicateKeys(const YAML::Node& node)
{
    if (node.IsSequence()) {
        for (const auto& item : node)
            CheckNoDuplicateKeys(item);
    } else if (node.IsMap()) {
        std::set<std::string> keys;
        for (const auto& item : node) {
            // Only scalar keys are compared. Keys that are sequences or maps are never checked for
            // repeats.
            if (item.first.IsScalar() && !keys.insert(item.first.Scalar()).second)
                throw ConfigError("mapping key '" + item.first.Scalar() + "' already defined");
            CheckNoDuplicateKeys(item.second);
        }
    }
}

GeneralConfig ReadGeneral(const YAML::Node& root)
{
    GeneralConfig g;
    // A missing port reads as 0.
    auto port = [&](const char* key) { return Present(root, key) ? PortValue(root[key], key) : 0; };
    g.port = port("port");
    g.socksPort = port("socks-port");
    g.mixedPort = port("mixed-port");
    // These two are read only so that invalid values are refused; their values are dropped.
    port("redir-port");
    port("tproxy-port");
    if (Present(root, "allow-lan"))
        g.allowLan = BoolValue(root["allow-lan"], "allow-lan");
    if (Present(root, "bind-address")) {
        g.bindAddress = TextValue(root["bind-address"], "bind-address");
        // "*" stands for every address. Anything else must be an IP literal, so a host name is
        // refused.
        if (g.bindAddress != "*" && !IsIpLiteral(g.bindAddress))
            throw ConfigError("invalid bind-address '" + g.bindAddress + "'");
    }
    g.mode = OneOf(root, "mode", Modes(), "rule");
    g.logLevel = OneOf(root, "log-level", LogLevels(), "info");
    if (Present(root, "external-controller")) {
        g.externalController = TextValue(root["external-controller"], "external-controller");
        std::string host;
        uint16_t controllerPort = 0;
        // An empty external-controller passes. Any other value must split into a host and a port.
        if (!g.externalController.empty() && !SplitHostPort(g.externalController, host, controllerPort))
            throw ConfigError("invalid external-controller '" + g.externalController + "'");
    }
    if (Present(root, "secret"))
        g.secret = TextValue(root["secret"], "secret");
    CheckDns(root);
    return g;
}

} // namespace

const std::set<std::string>& Modes()
{
    static const std::set<std::string> modes = {"rule", "global", "direct"};
    return modes;
}

const std::set<std::string>& LogLevels()
{
    static const std::set<std::string> levels = {"silent", "error", "warning", "info", "debug"};
    return levels;
}

CoreConfig ParseConfigText(const std::string& text, const std::string& home)
{
    if (text.empty())
        throw ConfigError("configuration is empty");
    // The YAML library takes these where the family's reader refuses the whole file.
    if (std::string bad = UnacceptableCharacter(text); !bad.empty())
        throw ConfigError("invalid YAML: " + bad);
    // Rejecting bad characters before this point means the YAML library never sees them.
    YAML::Node root;
    try {
        root = YAML::Load(text);
    } catch (const YAML::Exception& e) {
        throw ConfigError(std::string("invalid YAML: ") + e.what());
    }
    // A document with no content loads as a null node and is let through. Every block then reads
    // as absent.
    if (!root.IsNull() && !root.IsMap())
        throw ConfigError("configuration must be a map");

    try {
        // Reading through a const reference matters: yaml-cpp's non-const operator[] can add
        // missing keys to a node, which would change what later checks see.
        const YAML::Node& top = root;
        CheckNoDuplicateKeys(top);
        CoreConfig config;
        config.general = ReadGeneral(top);
        config.tunEnabled = CheckTun(top);
        // The order is required. Groups are checked against the proxies already read, and rules
        // against the providers and the full target set built below.
        config.proxies = ReadProxies(top["proxies"]);
        config.groups = ReadProxyGroups(top["proxy-groups"], config.proxies);
        config.providers = ReadRuleProviders(top["rule-providers"], home);

        std::set<std::string> targets(BuiltInProxyNames().begin(), BuiltInProxyNames().end());
        targets.insert(kGlobalGroup);
        for (const auto& p : config.proxies)
            targets.insert(p.name);
        for (const auto& g : config.groups)
            targets.insert(g.name);
        config.rules = ReadRules(top["rules"], config.providers, targets);
        return config;
    } catch (const YAML::Exception& e) {
        throw ConfigError(std::string("invalid configuration: ") + e.what());
    }
}

CoreConfig LoadConfigFile(const std::string& path, const std::string& home)
{
    std::ifstream in(PathFromUtf8(path), std::ios::binary);
    if (!in)
        throw ConfigError("cannot read configuration file " + path + ": " + std::strerror(errno));
    in.seekg(0, std::ios::end);
    // The size comes from seeking to the end. A failed tellg gives -1, which the size test
    // refuses.
    std::streamoff size = in.tellg();
    if (size < 0 || size > kMaxConfigBytes)
        throw ConfigError("configuration file " + path + " cannot be read or is too large");
    in.seekg(0, std::ios::beg);
    std::string text(static_cast<size_t>(size), '\0');
    in.read(text.data(), size);
    // A short read leaves the stream failed and is refused, not parsed.
    if (!in)
        throw ConfigError("cannot read configuration file " + path);
    if (text.empty())
        throw ConfigError("configuration file " + path + " is empty");
    return ParseConfigText(text, home);
}

} // namespace velmor::standin
