// The proxy entries of the nodes and the group "Proxy" that offers them.
#include "core/ClashConfig.h"

#include <yaml-cpp/yaml.h>

#include "app/Logger.h"
#include "core/ConfigEmitter.h"
#include "service/records/NodeEntries.h"

using service::NodeEntryKind;
using service::ServiceNode;

namespace {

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
    entry["cipher"] = QuotedText(service::ShadowsocksCipher(node->method));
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
    switch (service::EntryKindOf(node)) {
    case NodeEntryKind::Shadowsocks:
        return BuildShadowsocksEntry(&node);
    case NodeEntryKind::Trojan:
        return BuildTrojanEntry(&node);
    case NodeEntryKind::Vless:
        return BuildVlessEntry(&node);
    case NodeEntryKind::Vmess:
        return BuildVmessEntry(&node);
    case NodeEntryKind::None:
        break;
    }
    return YAML::Node();
}

ProxyEntryList CLashConfig::BuildProxyEntries(const std::vector<ServiceNode>& nodes)
{
    ProxyEntryList list;
    const std::vector<bool> given = service::NodesWithEntries(nodes);
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (given[i]) {
            list.entries.push_back(BuildProxyEntry(nodes[i]));
            list.names.push_back(nodes[i].name);
            continue;
        }
        // One node the core would refuse must not cost the others their entries.
        std::string why;
        if (service::EntryKindOf(nodes[i], &why) != NodeEntryKind::None)
            why = "its name is taken";
        if (Logger* log = Logger::getSingletonPtr())
            log->Warning("node \"" + nodes[i].name + "\" left out of the core configuration: " + why);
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
    group["name"] = service::kProxyGroupName;
    group["type"] = "select";
    group["proxies"] = proxies;
    return {group};
}
