// The proxy entries of the nodes and the group "Proxy" that offers them.
#include "core/ClashConfig.h"

#include <set>

#include "app/Logger.h"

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
