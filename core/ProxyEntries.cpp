// The proxy entries of the nodes and the group "Proxy" that offers them.
#include "core/ClashConfig.h"

#include "app/Logger.h"
#include "service/records/NodeEntries.h"

using records::NodeEntryKind;
using records::ServiceNode;

namespace {

// Writes the four keys every entry begins with: the name, the type (unquoted), the server and the
// port. The caller must already have opened the entry's map.
void PutServer(ConfigSink& out, const ServiceNode& node, const char* type)
{
    out.PutText("name", node.name);
    out.PutPlain("type", type);
    out.PutText("server", node.host);
    out.PutInt("port", node.port);
}

} // namespace

// Asks the filter whether the node is admitted. On refusal it logs the node's name with the
// filter's reason and returns false, so the caller leaves only that node out.
bool CLashConfig::AdmitProxyEntry(records::NodeEntryFilter& filter, const ServiceNode& node)
{
    std::string why;
    if (filter.Admit(node, &why))
        return true;
    // One node the core would refuse must not cost the others their entries.
    LogWarning("node \"" + node.name + "\" left out of the core configuration: " + why);
    return false;
}

// The cipher is mapped from node.method through records::ShadowsocksCipher, and UDP is always on.
void CLashConfig::PutShadowsocksEntry(ConfigSink& out, const ServiceNode& node)
{
    out.BeginMap();
    PutServer(out, node, "ss");
    out.PutText("cipher", records::ShadowsocksCipher(node.method));
    out.PutText("password", node.passwd);
    out.PutBool("udp", true);
    out.EndMap();
}

// The sni key is written only when the node has one, so an empty value never reaches the file.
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

// TLS, the flow and the client fingerprint are fixed for every such node. The nested reality-opts
// map holds the node's public key alone.
void CLashConfig::PutVlessEntry(ConfigSink& out, const ServiceNode& node)
{
    out.BeginMap();
    PutServer(out, node, "vless");
    out.PutText("uuid", node.uuid);
    out.PutInt("alterId", node.alterId);
    // node.udp goes out as a number here, while other entry kinds write a boolean.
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

// The tls key appears only when v2_tls is exactly "tls". The network keys are written only for
// "tcp" or "ws"; any other v2_net leaves them out, so the entry has just the common keys.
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

// Chooses the writer from records::EntryKindOf. For kind None it writes nothing and returns false.
bool CLashConfig::PutProxyEntry(ConfigSink& out, const ServiceNode& node)
{
    switch (records::EntryKindOf(node)) {
    case NodeEntryKind::Shadowsocks:
        PutShadowsocksEntry(out, node);
        return true;
    case NodeEntryKind::Trojan:
        PutTrojanEntry(out, node);
        return true;
    case NodeEntryKind::Vless:
        PutVlessEntry(out, node);
        return true;
    case NodeEntryKind::Vmess:
        PutVmessEntry(out, node);
        return true;
    case NodeEntryKind::None:
        break;
    }
    return false;
}

// Writes a sequence holding one select group, named records::kProxyGroupName. Its proxies list
// names the members in the order given.
void CLashConfig::PutProxyGroups(ConfigSink& out, const std::vector<std::string_view>& members)
{
    out.BeginSeq();
    out.BeginMap();
    out.PutPlain("name", records::kProxyGroupName);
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
