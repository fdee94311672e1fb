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
