/*
 * Decides which service nodes get an entry in the proxy core's configuration. EntryKindOf judges a
 * node alone, by its type, name, port and shadowsocks method. NodeEntryFilter::Admit adds a check
 * against the names it has already admitted, kept in its set, so the order of Admit calls decides
 * which of two same-named nodes wins. NodesWithEntries runs one fresh filter over a list in order.
 */
#include "service/records/NodeEntries.h"

#include <algorithm>
#include <array>

#include "platform/TextCodec.h"

namespace records {

namespace {

// Names a current core of the family gives a meaning of its own, and the group's name.
constexpr std::array<std::string_view, 7> kReservedNames = {
    "DIRECT", "REJECT", "REJECT-DROP", "PASS", "COMPATIBLE", "GLOBAL", kProxyGroupName};

// The shadowsocks methods of a current core of the family, by their exact names.
constexpr std::array<std::string_view, 34> kShadowsocksCiphers = {
    "aes-128-gcm", "aes-192-gcm", "aes-256-gcm", "aes-128-ccm", "aes-192-ccm", "aes-256-ccm",
    "aes-128-gcm-siv", "aes-256-gcm-siv", "chacha20-ietf-poly1305", "xchacha20-ietf-poly1305",
    "chacha8-ietf-poly1305", "xchacha8-ietf-poly1305", "lea-128-gcm", "lea-192-gcm", "lea-256-gcm",
    "rabbit128-poly1305", "aegis-128l", "aegis-256", "aez-384", "deoxys-ii-256-128",
    "2022-blake3-aes-128-gcm", "2022-blake3-aes-256-gcm", "2022-blake3-chacha20-poly1305",
    "aes-128-ctr", "aes-192-ctr", "aes-256-ctr", "aes-128-cfb", "aes-192-cfb", "aes-256-cfb",
    "chacha20-ietf", "chacha20", "xchacha20", "rc4-md5", "none"};

// An exact, case-sensitive match: "direct" is not reserved, and shadowsocks methods are matched
// only after ShadowsocksCipher lower-cases them.
template <size_t N>
bool Contains(const std::array<std::string_view, N>& list, std::string_view text)
{
    return std::find(list.begin(), list.end(), text) != list.end();
}

NodeEntryKind KindByType(const ServiceNode& node)
{
    if (node.type == "shadowsocks")
        return NodeEntryKind::Shadowsocks;
    if (node.type == "trojan")
        return NodeEntryKind::Trojan;
    // Any vless value other than 1 gives Vmess.
    if (node.type == "v2ray")
        return node.vless == 1 ? NodeEntryKind::Vless : NodeEntryKind::Vmess;
    return NodeEntryKind::None;
}

NodeEntryKind Refused(std::string* why, std::string reason)
{
    if (why)
        *why = std::move(reason);
    return NodeEntryKind::None;
}

} // namespace

// Only ASCII A-Z change: "AES-128-GCM" becomes "aes-128-gcm", and every other byte stays as it is.
std::string ShadowsocksCipher(std::string_view method)
{
    std::string cipher(method);
    for (char& c : cipher)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return cipher;
}

// The checks run in this order and the first failure gives the reason, so a node of unknown type
// with a bad port reports its type.
NodeEntryKind EntryKindOf(const ServiceNode& node, std::string* why)
{
    const NodeEntryKind kind = KindByType(node);
    if (kind == NodeEntryKind::None)
        return Refused(why, "the core is given no entry of type \"" + node.type + "\"");
    if (Contains(kReservedNames, node.name))
        return Refused(why, "the core keeps the name for itself");
    if (node.port < 1 || node.port > 65535)
        return Refused(why, "port " + std::to_string(node.port) + " is not a port");
    if (kind == NodeEntryKind::Shadowsocks && !Contains(kShadowsocksCiphers, ShadowsocksCipher(node.method)))
        return Refused(why, "the core knows no cipher \"" + node.method + "\"");
    return kind;
}

bool NodeEntryFilter::Admit(const ServiceNode& node, std::string* why)
{
    // A refused node takes no name, so a later valid node of the same name can still be admitted.
    if (EntryKindOf(node, why) == NodeEntryKind::None)
        return false;
    if (!taken_.insert(platform::CharactersOnly(node.name)).second) {
        if (why)
            *why = "its name is taken";
        return false;
    }
    return true;
}

std::vector<bool> NodesWithEntries(const std::vector<ServiceNode>& nodes)
{
    std::vector<bool> given(nodes.size(), false);
    NodeEntryFilter filter;
    for (size_t i = 0; i < nodes.size(); ++i)
        given[i] = filter.Admit(nodes[i]);
    return given;
}

} // namespace records
