// The proxy entries of the nodes and the group "Proxy" that offers them.
#include "core/ClashConfig.h"

#include <set>

#include <yaml-cpp/yaml.h>

#include "app/Logger.h"
#include "core/ConfigEmitter.h"

using service::ServiceNode;

namespace {

constexpr char kGroupName[] = "Proxy";

// Names a core of the family gives a meaning of its own, and the group's name: a node
// called so would make the core refuse the whole file.
const std::set<std::string>& ReservedNames()
{
    static const std::set<std::string> names = {"DIRECT", "REJECT", kGroupName};
    return names;
}

void PutServer(YAML::Node& entry, const ServiceNode& node, const char* type)
{
    entry["name"] = QuotedText(node.name);
    entry["type"] = type;
    entry["server"] = QuotedText(node.host);
    entry["port"] = node.port;
}

} // namespace

YAML::Node CLashConfig::BuildShadowsocksEntry(const ServiceNode* node)
{
    if (!node)
        return YAML::Node();
    YAML::Node entry;
    PutServer(entry, *node, "ss");
    entry["cipher"] = QuotedText(node->method);
    entry["password"] = QuotedText(node->passwd);
    entry["udp"] = true;
    return entry;
}

YAML::Node CLashConfig::BuildTrojanEntry(const ServiceNode* node)
{
    if (!node)
        return YAML::Node();
    YAML::Node entry;
    PutServer(entry, *node, "trojan");
    entry["password"] = QuotedText(node->passwd);
    if (!node->sni.empty())
        entry["sni"] = QuotedText(node->sni);
    entry["udp"] = true;
    return entry;
}

YAML::Node CLashConfig::BuildVlessEntry(const ServiceNode* node)
{
    if (!node)
        return YAML::Node();
    YAML::Node entry;
    PutServer(entry, *node, "vless");
    entry["uuid"] = QuotedText(node->uuid);
    entry["alterId"] = node->alterId;
    entry["udp"] = node->udp;
    entry["tls"] = true;
    entry["flow"] = "xtls-rprx-vision";
    entry["servername"] = QuotedText(node->v2_sni);
    YAML::Node reality;
    reality["public-key"] = QuotedText(node->vless_pulkey);
    entry["reality-opts"] = reality;
    entry["client-fingerprint"] = "chrome";
    return entry;
}

YAML::Node CLashConfig::BuildVmessEntry(const ServiceNode* node)
{
    if (!node)
        return YAML::Node();
    YAML::Node entry;
    PutServer(entry, *node, "vmess");
    entry["uuid"] = QuotedText(node->uuid);
    entry["cipher"] = QuotedText(node->method);
    entry["alterId"] = node->alterId;
    entry["udp"] = node->udp;
    if (node->v2_tls == "tls")
        entry["tls"] = true;
    if (node->v2_net == "tcp") {
        entry["skip-cert-verify"] = false;
        entry["network"] = QuotedText(node->v2_net);
        if (!node->v2_sni.empty())
            entry["servername"] = QuotedText(node->v2_sni);
    } else if (node->v2_net == "ws") {
        entry["skip-cert-verify"] = false;
        entry["network"] = QuotedText(node->v2_net);
        YAML::Node headers;
        headers["host"] = QuotedText(node->v2_host);
        YAML::Node ws;
        ws["headers"] = headers;
        ws["path"] = QuotedText(node->v2_path);
        ws["max-early-data"] = 2048;
        ws["early-data-header-name"] = "Sec-WebSocket-Protocol";
        entry["ws-opts"] = ws;
    }
    return entry;
}

YAML::Node CLashConfig::BuildProxyEntry(const ServiceNode& node)
{
    if (node.type == "shadowsocks")
        return BuildShadowsocksEntry(&node);
    if (node.type == "trojan")
        return BuildTrojanEntry(&node);
    if (node.type == "v2ray")
        return node.vless == 1 ? BuildVlessEntry(&node) : BuildVmessEntry(&node);
    return YAML::Node();
}

ProxyEntryList CLashConfig::BuildProxyEntries(const std::vector<ServiceNode>& nodes)
{
    ProxyEntryList list;
    std::set<std::string> taken = ReservedNames();
    for (const ServiceNode& node : nodes) {
        YAML::Node entry = BuildProxyEntry(node);
        if (entry.IsNull())
            continue;
        // The core refuses a file whose names repeat; the first node of a name keeps it.
        if (!taken.insert(node.name).second) {
            if (Logger* log = Logger::getSingletonPtr())
                log->Warning("node \"" + node.name + "\" left out of the core configuration: its name is taken");
            continue;
        }
        list.entries.push_back(entry);
        list.names.push_back(node.name);
    }
    return list;
}

std::vector<YAML::Node> CLashConfig::BuildProxyGroups(const std::vector<std::string>& members)
{
    YAML::Node proxies(YAML::NodeType::Sequence);
    for (const std::string& name : members)
        proxies.push_back(QuotedText(name));
    // A select group must name at least one member; DIRECT keeps the file loadable, and
    // selecting a node then fails as the core decides.
    if (members.empty())
        proxies.push_back("DIRECT");

    YAML::Node group;
    group["name"] = kGroupName;
    group["type"] = "select";
    group["proxies"] = proxies;
    return {group};
}

namespace {

void PutServer(ConfigSink& out, const ServiceNode& node, const char* type)
{
    out.PutText("name", node.name);
    out.PutPlain("type", type);
    out.PutText("server", node.host);
    out.PutInt("port", node.port);
}

} // namespace

ProxyEntryKind CLashConfig::EntryKindOf(const ServiceNode& node)
{
    if (node.type == "shadowsocks")
        return ProxyEntryKind::Shadowsocks;
    if (node.type == "trojan")
        return ProxyEntryKind::Trojan;
    if (node.type == "v2ray")
        return node.vless == 1 ? ProxyEntryKind::Vless : ProxyEntryKind::Vmess;
    return ProxyEntryKind::None;
}

bool ProxyEntryFilter::Admit(const ServiceNode& node)
{
    if (CLashConfig::EntryKindOf(node) == ProxyEntryKind::None)
        return false;
    if (ReservedNames().count(node.name) != 0)
        return false;
    // The core refuses a file whose names repeat; the first node of a name keeps it.
    if (!taken_.insert(node.name).second) {
        if (Logger* log = Logger::getSingletonPtr())
            log->Warning("node \"" + node.name + "\" left out of the core configuration: its name is taken");
        return false;
    }
    return true;
}

void CLashConfig::PutShadowsocksEntry(ConfigSink& out, const ServiceNode& node)
{
    out.BeginMap();
    PutServer(out, node, "ss");
    out.PutText("cipher", node.method);
    out.PutText("password", node.passwd);
    out.PutBool("udp", true);
    out.EndMap();
}

void CLashConfig::PutTrojanEntry(ConfigSink& out, const ServiceNode& node)
{
    out.BeginMap();
    PutServer(out, node, "trojan");
    out.PutText("password", node.passwd);
    if (!node.sni.empty())
        out.PutText("sni", node.sni);
    out.PutBool("udp", true);
    out.EndMap();
}

void CLashConfig::PutVlessEntry(ConfigSink& out, const ServiceNode& node)
{
    out.BeginMap();
    PutServer(out, node, "vless");
    out.PutText("uuid", node.uuid);
    out.PutInt("alterId", node.alterId);
    out.PutInt("udp", node.udp);
    out.PutBool("tls", true);
    out.PutPlain("flow", "xtls-rprx-vision");
    out.PutText("servername", node.v2_sni);
    out.Key("reality-opts");
    out.BeginMap();
    out.PutText("public-key", node.vless_pulkey);
    out.EndMap();
    out.PutPlain("client-fingerprint", "chrome");
    out.EndMap();
}

void CLashConfig::PutVmessEntry(ConfigSink& out, const ServiceNode& node)
{
    out.BeginMap();
    PutServer(out, node, "vmess");
    out.PutText("uuid", node.uuid);
    out.PutText("cipher", node.method);
    out.PutInt("alterId", node.alterId);
    out.PutInt("udp", node.udp);
    if (node.v2_tls == "tls")
        out.PutBool("tls", true);
    if (node.v2_net == "tcp") {
        out.PutBool("skip-cert-verify", false);
        out.PutText("network", node.v2_net);
        if (!node.v2_sni.empty())
            out.PutText("servername", node.v2_sni);
    } else if (node.v2_net == "ws") {
        out.PutBool("skip-cert-verify", false);
        out.PutText("network", node.v2_net);
        out.Key("ws-opts");
        out.BeginMap();
        out.Key("headers");
        out.BeginMap();
        out.PutText("host", node.v2_host);
        out.EndMap();
        out.PutText("path", node.v2_path);
        out.PutInt("max-early-data", 2048);
        out.PutPlain("early-data-header-name", "Sec-WebSocket-Protocol");
        out.EndMap();
    }
    out.EndMap();
}

bool CLashConfig::PutProxyEntry(ConfigSink& out, const ServiceNode& node)
{
    switch (EntryKindOf(node)) {
    case ProxyEntryKind::Shadowsocks:
        PutShadowsocksEntry(out, node);
        return true;
    case ProxyEntryKind::Trojan:
        PutTrojanEntry(out, node);
        return true;
    case ProxyEntryKind::Vless:
        PutVlessEntry(out, node);
        return true;
    case ProxyEntryKind::Vmess:
        PutVmessEntry(out, node);
        return true;
    case ProxyEntryKind::None:
        break;
    }
    return false;
}

void CLashConfig::PutProxyGroups(ConfigSink& out, const std::vector<std::string_view>& members)
{
    out.BeginSeq();
    out.BeginMap();
    out.PutPlain("name", kGroupName);
    out.PutPlain("type", "select");
    out.Key("proxies");
    out.BeginSeq();
    for (std::string_view name : members)
        out.Text(name);
    // A select group must name at least one member; DIRECT keeps the file loadable, and
    // selecting a node then fails as the core decides.
    if (members.empty())
        out.Plain("DIRECT");
    out.EndSeq();
    out.EndMap();
    out.EndSeq();
}
