#include "service/records/NodeListResult.h"

#include "service/records/NodeEntries.h"
#include "service/records/ReplyFields.h"

namespace records {

namespace {

using reply::Json;
using reply::ReadNumber;
using reply::ReadText;

constexpr char16_t kUnreadableText[] = u"解析数据错误,网络问题,点击右上角刷新或者使用备用软件";

bool ReadTypeFields(const Json& item, ServiceNode& node)
{
    if (node.type == "shadowsocks")
        return ReadText(item, "method", node.method) && ReadText(item, "passwd", node.passwd);
    if (node.type == "v2ray") {
        if (!(ReadText(item, "method", node.method) && ReadText(item, "uuid", node.uuid)
                && ReadText(item, "v2_net", node.v2_net) && ReadText(item, "v2_type", node.v2_type)
                && ReadText(item, "v2_host", node.v2_host) && ReadText(item, "v2_path", node.v2_path)
                && ReadText(item, "v2_tls", node.v2_tls) && ReadText(item, "v2_sni", node.v2_sni)))
            return false;
        if (reply::HasValue(item, "vless") && !ReadNumber(item, "vless", node.vless))
            return false;
        if (reply::HasValue(item, "vless_pulkey") && !ReadText(item, "vless_pulkey", node.vless_pulkey))
            return false;
        return true;
    }
    if (node.type == "trojan")
        return ReadText(item, "passwd", node.passwd) && ReadText(item, "sni", node.sni);
    // A type the program does not know keeps its common fields only.
    return true;
}

bool ReadNode(const Json& item, ServiceNode& node)
{
    if (!item.is_object())
        return false;
    return ReadText(item, "type", node.type) && ReadNumber(item, "id", node.id)
        && ReadText(item, "name", node.name) && ReadText(item, "host", node.host)
        && ReadText(item, "group", node.group) && ReadNumber(item, "online_users", node.online_users)
        && ReadTypeFields(item, node) && ReadNumber(item, "udp", node.udp)
        && ReadNumber(item, "port", node.port) && ReadText(item, "country_code", node.country_code);
}

// "data" may be absent, null, an empty object or an array of node objects.
bool ReadNodes(const Json& envelope, std::vector<ServiceNode>& out)
{
    const auto it = envelope.find("data");
    if (it == envelope.end() || it->is_null())
        return true;
    if (it->is_object())
        return it->empty();
    if (!it->is_array())
        return false;
    out.reserve(it->size());
    for (const Json& item : *it) {
        ServiceNode node;
        if (!ReadNode(item, node))
            return false;
        out.push_back(std::move(node));
    }
    return true;
}

} // namespace

bool NodeListResult::Parse(std::string_view reply)
{
    // Read into a list of its own: only a reply read to its end replaces the list the core
    // configuration is written from.
    std::vector<ServiceNode> read;
    const auto result = reply::ReadReply(reply, [&read](const Json& envelope) { return ReadNodes(envelope, read); });
    if (result.outcome == reply::Envelope::Success)
        nodes = std::move(read);
    // A refusal (the traffic used up, say) leaves no node to offer, whether or not its
    // message can be read.
    else if (result.ret && *result.ret != 1)
        nodes.clear();
    return reply::Conclude(result, msg, kUnreadableText);
}

void NodeListResult::PickDefaultNode()
{
    const std::vector<bool> given = NodesWithEntries(nodes);
    const ServiceNode* best = nullptr;
    bool previousSelectable = false;
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (!given[i])
            continue;
        const ServiceNode& node = nodes[i];
        previousSelectable = previousSelectable || node.name == default_node_name;
        if (node.online_users <= 0 || node.country_code != "hk")
            continue;
        if (best == nullptr || CompareNodesByOnlineUsers(node, *best))
            best = &node;
    }
    if (best != nullptr)
        default_node_name = best->name;
    else if (!previousSelectable)
        default_node_name.clear(); // nothing is selected: the group's first member carries the traffic
}

std::string NodeListResult::FirstNodeWithEntry() const
{
    const std::vector<bool> given = NodesWithEntries(nodes);
    for (size_t i = 0; i < nodes.size(); ++i)
        if (given[i])
            return nodes[i].name;
    return {};
}

} // namespace records
