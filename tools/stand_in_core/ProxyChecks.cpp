/*
 * Reads and checks the proxies and proxy-groups sections of a YAML configuration, throwing
 * ConfigError at the first problem with a message that names the entry. Each proxy entry goes
 * through ProxyReader, which requires the keys of its type and checks ciphers and VLESS options,
 * but stores only the name, type and udp flag in the ProxyEntry. Groups are read after the
 * proxies, because a member must name a proxy, a group or a built-in name. A depth-first search
 * then refuses any cycle among groups.
 */
#include "ProxyChecks.h"

#include "Text.h"
#include "YamlValues.h"

#include <algorithm>
#include <functional>
#include <map>
#include <set>

namespace velmor::standin {

namespace {

// The shadowsocks methods of a current core of the family, looked up by exact name: a
// method written in capitals is an unknown method there.
const std::set<std::string>& ShadowsocksCiphers()
{
    // A function-local static is built once, on first use, and that start-up is thread-safe in
    // C++.
    static const std::set<std::string> ciphers = {
        // AEAD
        "aes-128-gcm", "aes-192-gcm", "aes-256-gcm", "aes-128-ccm", "aes-192-ccm", "aes-256-ccm",
        "aes-128-gcm-siv", "aes-256-gcm-siv", "chacha20-ietf-poly1305", "xchacha20-ietf-poly1305",
        "chacha8-ietf-poly1305", "xchacha8-ietf-poly1305", "lea-128-gcm", "lea-192-gcm", "lea-256-gcm",
        "rabbit128-poly1305", "aegis-128l", "aegis-256", "aez-384", "deoxys-ii-256-128",
        // 2022 editions
        "2022-blake3-aes-128-gcm", "2022-blake3-aes-256-gcm", "2022-blake3-chacha20-poly1305",
        // stream ciphers
        "aes-128-ctr", "aes-192-ctr", "aes-256-ctr", "aes-128-cfb", "aes-192-cfb", "aes-256-cfb",
        "chacha20-ietf", "chacha20", "xchacha20", "rc4-md5",
        // no encryption
        "none"};
    return ciphers;
}

const std::set<std::string>& VmessCiphers()
{
    static const std::set<std::string> ciphers = {"auto", "none", "zero", "aes-128-cfb", "aes-128-gcm",
                                                  "chacha20-poly1305"};
    return ciphers;
}

// Length of the unpadded base64url text's bytes, or -1 when it is not such a text.
long RawBase64UrlLength(const std::string& text)
{
    for (char c : text) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!ok)
            return -1;
    }
    // A single leftover character cannot end base64 text; two or three leftover characters carry
    // one or two bytes.
    if (text.size() % 4 == 1)
        return -1;
    // 43 characters give 43*6/8 = 32 bytes, the length the REALITY key check requires.
    return static_cast<long>(text.size() * 6 / 8);
}

bool IsHex(const std::string& text)
{
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
}

class ProxyReader final {
public:
    // Only a reference to the node is kept, so the reader must not outlive the entry it reads.
    ProxyReader(const YAML::Node& entry, size_t index) : entry_(entry), index_(index) {}

    ProxyEntry read()
    {
        if (!entry_.IsMap())
            fail("must be a map");
        // The name is read first so later failures can quote it. A failure on the name itself
        // names only the index.
        out_.name = text("name");
        out_.type = text("type");
        if (out_.type == "ss") {
            common();
            // The password is only required to be present and readable as text; its value is not
            // kept.
            text("password");
            std::string cipher = text("cipher");
            if (!ShadowsocksCiphers().count(cipher))
                fail("cipher '" + cipher + "' initialize error: unknown method");
        } else if (out_.type == "trojan") {
            common();
            text("password");
        } else if (out_.type == "vmess") {
            common();
            text("uuid");
            integer("alterId");
            // Unlike the shadowsocks cipher, the vmess cipher is lowered before lookup, so "AUTO"
            // is accepted.
            std::string cipher = Lower(text("cipher"));
            if (!VmessCiphers().count(cipher))
                fail("unsupported cipher '" + cipher + "'");
        } else if (out_.type == "vless") {
            common();
            text("uuid");
            vless();
        } else if (out_.type == "socks5" || out_.type == "http") {
            common();
        } else {
            fail("unsupported proxy type '" + out_.type + "'");
        }
        return out_;
    }

private:
    [[noreturn]] void fail(const std::string& why) const
    {
        // Messages read like "proxy 3 'HK 01': 'port' missing".
        std::string who = "proxy " + std::to_string(index_);
        if (!out_.name.empty())
            who += " '" + out_.name + "'";
        throw ConfigError(who + ": " + why);
    }

    YAML::Node required(const std::string& key) const
    {
        if (!Present(entry_, key))
            fail("'" + key + "' missing");
        return entry_[key];
    }

    std::string text(const std::string& key) const
    {
        // Errors from TextValue are thrown again through fail so they carry the proxy's index and
        // name. Because fail is noreturn, no return is needed after the catch.
        try {
            return TextValue(required(key), key);
        } catch (const ConfigError& e) {
            fail(e.what());
        }
    }

    long long integer(const std::string& key) const
    {
        try {
            return IntegerValue(required(key), key);
        } catch (const ConfigError& e) {
            fail(e.what());
        }
    }

    void common()
    {
        text("server");
        try {
            // udp is stored only when the key is present; otherwise the ProxyEntry default stays.
            PortValue(required("port"), "port");
            if (Present(entry_, "udp"))
                out_.udp = BoolValue(entry_["udp"], "udp", true);
        } catch (const ConfigError& e) {
            fail(e.what());
        }
    }

    void vless() const
    {
        if (Present(entry_, "flow")) {
            std::string flow = text("flow");
            // Longer flow names are variants of the vision flow; shorter ones are ignored.
            if (flow.size() >= 16 && flow.compare(0, 16, "xtls-rprx-vision") != 0)
                fail("unsupported xtls flow type '" + flow + "'");
        }
        if (!Present(entry_, "reality-opts"))
            return;
        YAML::Node reality = entry_["reality-opts"];
        if (!reality.IsMap())
            fail("'reality-opts' must be a map");
        // A missing public-key fails the same length check as a malformed one.
        std::string key = Present(reality, "public-key") ? TextOf(reality["public-key"], "reality-opts.public-key") : "";
        if (RawBase64UrlLength(key) != 32)
            fail("invalid REALITY public key");
        if (Present(reality, "short-id")) {
            std::string id = TextOf(reality["short-id"], "reality-opts.short-id");
            // A short id may have up to 16 hex digits, and an even number of them; an empty id
            // passes.
            if (id.size() > 16 || id.size() % 2 != 0 || !IsHex(id))
                fail("invalid REALITY short id");
        }
    }

    std::string TextOf(const YAML::Node& node, const std::string& what) const
    {
        try {
            return TextValue(node, what);
        } catch (const ConfigError& e) {
            fail(e.what());
        }
    }

    const YAML::Node& entry_;
    size_t index_;
    ProxyEntry out_;
};

const std::set<std::string>& GroupTypes()
{
    static const std::set<std::string> types = {"select", "url-test", "fallback", "load-balance"};
    return types;
}

bool IsBuiltIn(const std::string& name)
{
    const auto& names = BuiltInProxyNames();
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Each group is marked Visiting while its members are walked and Done afterwards. Members that are
// not groups are skipped.
void CheckNoLoops(const std::vector<ProxyGroup>& groups)
{
    std::map<std::string, const ProxyGroup*> byName;
    for (const auto& g : groups)
        byName[g.name] = &g;
    enum class Mark { None, Visiting, Done };
    std::map<std::string, Mark> marks;
    std::function<void(const ProxyGroup&)> visit = [&](const ProxyGroup& g) {
        marks[g.name] = Mark::Visiting;
        for (const auto& member : g.members) {
            auto it = byName.find(member);
            if (it == byName.end())
                continue;
            // With A listing B and B listing A, visiting A reaches B, which finds A still Visiting
            // and throws "proxy group 'B': loop detected through 'A'".
            if (marks[member] == Mark::Visiting)
                throw ConfigError("proxy group '" + g.name + "': loop detected through '" + member + "'");
            if (marks[member] == Mark::None)
                visit(*it->second);
        }
        marks[g.name] = Mark::Done;
    };
    for (const auto& g : groups)
        if (marks[g.name] == Mark::None)
            visit(g);
}

} // namespace

const std::vector<std::string>& BuiltInProxyNames()
{
    static const std::vector<std::string> names = {"DIRECT", "REJECT", "REJECT-DROP", "PASS", "COMPATIBLE"};
    return names;
}

std::vector<ProxyEntry> ReadProxies(const YAML::Node& node)
{
    std::vector<ProxyEntry> proxies;
    // A missing or null section gives an empty list rather than an error.
    if (!node.IsDefined() || node.IsNull())
        return proxies;
    if (!node.IsSequence())
        throw ConfigError("'proxies' must be a sequence");
    std::set<std::string> names;
    for (size_t i = 0; i < node.size(); ++i) {
        ProxyEntry entry = ProxyReader(node[i], i).read();
        // A proxy name must differ from the built-in names, from the global group's name and from
        // every earlier proxy; all three cases give the same message.
        if (IsBuiltIn(entry.name) || entry.name == kGlobalGroup || !names.insert(entry.name).second)
            throw ConfigError("proxy '" + entry.name + "' is the duplicate name");
        proxies.push_back(std::move(entry));
    }
    return proxies;
}

std::vector<ProxyGroup> ReadProxyGroups(const YAML::Node& node, const std::vector<ProxyEntry>& proxies)
{
    std::vector<ProxyGroup> groups;
    if (!node.IsDefined() || node.IsNull())
        return groups;
    if (!node.IsSequence())
        throw ConfigError("'proxy-groups' must be a sequence");

    // The set is seeded with proxy names, so a group cannot reuse a proxy's name, and members are
    // later resolved against proxies and groups alike.
    std::set<std::string> names;
    for (const auto& p : proxies)
        names.insert(p.name);
    for (size_t i = 0; i < node.size(); ++i) {
        const YAML::Node entry = node[i];
        std::string who = "proxy group " + std::to_string(i);
        if (!entry.IsMap())
            throw ConfigError(who + ": must be a map");
        if (!Present(entry, "name"))
            throw ConfigError(who + ": 'name' missing");
        ProxyGroup group;
        group.name = TextValue(entry["name"], "name");
        who = "proxy group '" + group.name + "'";
        if (!Present(entry, "type"))
            throw ConfigError(who + ": 'type' missing");
        std::string type = TextValue(entry["type"], "type");
        if (!GroupTypes().count(type))
            throw ConfigError(who + ": unsupported group type '" + type + "'");
        group.type = type;
        if (Present(entry, "use"))
            throw ConfigError(who + ": 'use' names proxy providers, which this core does not load");
        if (Present(entry, "proxies")) {
            const YAML::Node members = entry["proxies"];
            if (!members.IsSequence())
                throw ConfigError(who + ": 'proxies' must be a sequence");
            for (const auto& member : members)
                group.members.push_back(TextValue(member, "proxies"));
        }
        // An empty or absent 'proxies' list ends up here, since 'use' was already refused.
        if (group.members.empty())
            throw ConfigError(who + ": 'use' or 'proxies' missing");
        if (IsBuiltIn(group.name) || group.name == kGlobalGroup || !names.insert(group.name).second)
            throw ConfigError("proxy group '" + group.name + "' is the duplicate name");
        groups.push_back(std::move(group));
    }

    // Members are resolved only after every group is read, so a member may name a group defined
    // later in the list.
    for (const auto& group : groups)
        for (const auto& member : group.members)
            if (!names.count(member) && !IsBuiltIn(member))
                throw ConfigError("proxy group '" + group.name + "': '" + member + "' not found");
    CheckNoLoops(groups);
    return groups;
}

} // namespace velmor::standin
